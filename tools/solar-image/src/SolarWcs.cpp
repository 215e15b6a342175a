/*
 * Holds the geometry that ties image pixels to the sky: disk centre and radius, pixel scale, CD
 * matrix with its inverse, and the observer's position. Setters take header units and keep angles
 * in radians and distances in megametres. Every way of giving the orientation ends in setCD(),
 * which refreshes the inverse. The pixel scale has to be set before setPC() or setCrota2(),
 * because both multiply it in and a later setCDelt() does not update the matrix.
 */
#include "SolarWcs.hpp"

#include <cmath>
#include <limits>

#include "FitsFile.hpp"

namespace solarimage {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}

// Values no header has supplied yet start as NaN, which spreads through any calculation using them
// instead of passing for a real 0.
SolarWcs::SolarWcs(RealPixLoc centre, double radius)
    : sunCenter(centre), sunRadius(radius), b0(kNaN), hglnObs(kNaN), crlnObs(kNaN), dsunObs(kNaN),
      cd11(kNaN), cd12(kNaN), cd21(kNaN), cd22(kNaN), icd11(kNaN), icd12(kNaN), icd21(kNaN), icd22(kNaN),
      cosB0(kNaN), sinB0(kNaN)
{
}

void SolarWcs::setSunCenter(double x, double y)
{
    sunCenter.x = x;
    sunCenter.y = y;
}

void SolarWcs::setSunRadius(double pixels) { sunRadius = pixels; }

void SolarWcs::setSunRadiusMm(double megametres) { sunRadiusMm = megametres; }

void SolarWcs::setDateObs(const std::string& date)
{
    // The UTC suffix is cut off, so dateObs has no trailing Z when it is stored again. An empty
    // date gives time 0, which loadB0() in SunImage takes as unknown.
    const auto cut = date.find_first_of("Zz");
    dateObs = cut == std::string::npos ? date : date.substr(0, cut);
    dateObsTime = dateObs.empty() ? 0 : static_cast<int64_t>(isoDateToTime(dateObs));
}

void SolarWcs::setCType(const std::string& c1, const std::string& c2)
{
    ctype1 = c1;
    ctype2 = c2;
}

void SolarWcs::setCDelt(double c1, double c2)
{
    cdelt1 = c1;
    cdelt2 = c2;
}

void SolarWcs::setCD(double c11, double c12, double c21, double c22)
{
    cd11 = c11;
    cd12 = c12;
    cd21 = c21;
    cd22 = c22;
    invertCD();
}

void SolarWcs::setPC(double p11, double p12, double p21, double p22)
{
    setCD(cdelt1 * p11, cdelt1 * p12, cdelt2 * p21, cdelt2 * p22);
}

void SolarWcs::setCrota2(double degrees)
{
    const double c = std::cos(degrees * kDegreesToRadians);
    const double s = std::sin(degrees * kDegreesToRadians);
    setCD(cdelt1 * c, -cdelt2 * s, cdelt1 * s, cdelt2 * c);
}

// Recovers the angle from the first matrix column: the arccosine gives its size and the sign of
// cd21 / cdelt1, the sine, its direction. For -30 degrees the ratios are 0.866 and -0.5, so 30 is
// negated.
double SolarWcs::crota2() const
{
    double a = std::acos(cd11 / cdelt1);
    if (!(cd21 / cdelt1 > 0)) a = -a;
    return a * kRadiansToDegrees;
}

void SolarWcs::setB0(double degrees)
{
    // The sine and cosine are kept with the angle because the coordinate conversions need them for
    // each pixel; b0 should change only through this setter.
    b0 = degrees * kDegreesToRadians;
    cosB0 = std::cos(b0);
    sinB0 = std::sin(b0);
}

void SolarWcs::setHglnObs(double degrees) { hglnObs = degrees * kDegreesToRadians; }

void SolarWcs::setCrlnObs(double degrees) { crlnObs = degrees * kDegreesToRadians; }

void SolarWcs::setDsunObs(double megametres) { dsunObs = megametres; }

void SolarWcs::invertCD()
{
    const double det = cd11 * cd22 - cd12 * cd21;
    icd11 = cd22 / det;
    icd12 = -cd12 / det;
    icd21 = -cd21 / det;
    icd22 = cd11 / det;
}

}  // namespace solarimage
