#pragma once
// Geometry block of a solar image: sun centre and radius in pixels, pixel-to-arcsecond
// matrix, observer position and observation time. Angles enter in degrees and are kept
// in radians; distances are kept in megametres.

#include <cstdint>
#include <string>

#include "Coordinates.hpp"

namespace solarimage {

class SolarWcs {
public:
    SolarWcs(RealPixLoc sunCenter, double sunRadius);

    void setSunCenter(double x, double y);
    void setSunRadius(double pixels);
    void setSunRadiusMm(double megametres);
    void setDateObs(const std::string& date);
    void setCType(const std::string& c1, const std::string& c2);
    void setCDelt(double c1, double c2);
    void setCD(double c11, double c12, double c21, double c22);
    void setPC(double p11, double p12, double p21, double p22);
    void setCrota2(double degrees);
    double crota2() const;
    void setB0(double degrees);
    void setHglnObs(double degrees);
    void setCrlnObs(double degrees);
    void setDsunObs(double megametres);

    RealPixLoc sunCenter;
    double sunRadius;
    std::string dateObs;
    std::string ctype1 = "HPLN-TAN";
    std::string ctype2 = "HPLT-TAN";
    double cdelt1 = 0;
    double cdelt2 = 0;
    std::string cunit1 = "arcsec";
    std::string cunit2 = "arcsec";
    double b0;
    double hglnObs;
    double crlnObs;
    double dsunObs;
    double sunRadiusMm = 695.508;
    int64_t dateObsTime = 0;
    double cd11, cd12, cd21, cd22;
    double icd11, icd12, icd21, icd22;
    double cosB0, sinB0;

private:
    void invertCD();
};

inline constexpr double kDegreesToRadians = 0.017453292519943295;
inline constexpr double kRadiansToDegrees = 57.29577951308232;

}  // namespace solarimage
