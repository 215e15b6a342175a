#pragma once
// Full-disk solar image: the pixels of Image<T>, the FITS header and the solar
// geometry (SolarWcs). Converts positions between pixels, helioprojective,
// heliocentric and heliographic coordinates; conversions never fail and give a
// null coordinate for points that miss the Sun or geometry that is unknown.
// Instances: SunImage<unsigned> (label maps) and SunImage<double> (intensities).

#include <cstdint>
#include <initializer_list>
#include <string>

#include "Coordinates.hpp"
#include "FitsHeader.hpp"
#include "Image.hpp"
#include "SolarWcs.hpp"

namespace solarimage {

class FitsFile;

inline constexpr double kArcsecToRadians = 4.84813681109536e-6;
inline constexpr double kRadiansToArcsec = 206264.80624709636;

template <class T>
class SunImage : public Image<T> {
public:
  explicit SunImage(unsigned width = 0, unsigned height = 0);
  SunImage(const SunImage& other) = default;
  SunImage& operator=(const SunImage& other) = default;
  ~SunImage() override;

  using Image<T>::interpolate;
  using Image<T>::transform;

  // Header, then pixels of the current image HDU, then loadHeaderFields.
  FitsFile& readFits(FitsFile& file) override;
  // storeHeaderFields, then a new image HDU: the header, then the pixels.
  FitsFile& writeFits(FitsFile& file, int mode = 0, const std::string& name = "") override;
  virtual std::string instrument() const;
  virtual std::string label() const;
  virtual void loadHeaderFields();
  virtual void storeHeaderFields();

  // Replaces the file at path; true when everything was written and closed.
  // A file this call made but could not write whole is removed.
  bool writeFitsFile(const std::string& path, int mode = 0, const std::string& name = "");
  // The header brought up to date with the geometry.
  FitsHeader& getHeader();
  const SolarWcs& getWCS() const { return wcs; }
  SolarWcs& getWCS() { return wcs; }

  RealPixLoc sunCenter() const { return wcs.sunCenter; }
  double sunRadius() const { return wcs.sunRadius; }
  double cdelt1() const { return wcs.cdelt1; }
  double cdelt2() const { return wcs.cdelt2; }
  double pixelArea() const { return wcs.cdelt1 * wcs.cdelt2; }
  double rotationAngle() const { return wcs.crota2(); }
  std::string observationDate() const { return wcs.dateObs; }
  int64_t observationTime() const { return wcs.dateObsTime; }

  // Solar-surface area behind the pixel in Mm^2, foreshortening included; NaN on
  // or beyond the limb.
  double realPixelArea(const RealPixLoc& p) const;
  // Pixels farther than factor radii from the sun centre become null.
  void nullifyAboveRadius(double factor);

  HPC pixelToHPC(const RealPixLoc& p) const;
  HCC hpcToHCC(const HPC& c) const;
  HCC pixelToHCC(const RealPixLoc& p) const;
  HGS hccToHGS(const HCC& c) const;
  HGS pixelToHGS(const RealPixLoc& p) const;
  HCC hgsToHCC(const HGS& c) const;
  HPC hccToHPC(const HCC& c) const;
  RealPixLoc hccToPixel(const HCC& c) const;

  // Where the surface point seen at p lies in other's pixels after solar
  // differential rotation over the time between the two observations; null when
  // off the disk or turned beyond the limb.
  RealPixLoc rotatePixelTo(const RealPixLoc& p, const SunImage& other) const;

  // Disk image -> longitude-latitude map of the visible hemisphere (called on the map).
  void lambertCylindricalProjection(const SunImage& disk, bool exact = false);
  void equirectangularProjection(const SunImage& disk, bool exact = false);
  void sinusoidalProjection(const SunImage& disk, bool exact = false);
  // Map -> disk image (called on the disk image).
  void lambertCylindricalDeprojection(const SunImage& map, bool exact = false);
  void equirectangularDeprojection(const SunImage& map, bool exact = false);
  void sinusoidalDeprojection(const SunImage& map, bool exact = false);

  // Turns the content by angle degrees and scales it by scale about the sun
  // centre, then shifts it; the geometry follows so that every pixel keeps its
  // helioprojective position.
  void transform(double angle, const RealPixLoc& shift, double scale);
  // Matches sun centre, scale and rotation to the reference's.
  template <class U>
  void align(const SunImage<U>& reference) {
    const double a = reference.rotationAngle() - rotationAngle();
    const RealPixLoc s(reference.sunCenter().x - sunCenter().x, reference.sunCenter().y - sunCenter().y);
    const double k = cdelt2() / reference.cdelt2();
    transform(a, s, k);
  }

protected:
  // Shared steps of the header loaders; each prints the standard message when its
  // keywords are missing. Return whether the value was found.
  bool loadSunCenter();
  bool loadCType();
  bool loadCDelt();
  // First present of the keys, in order, to setDateObs.
  bool loadDateObs(std::initializer_list<const char*> keys);
  // CD set, else PC set, else CROTA2 (else the extra single-angle keys given).
  bool loadMatrix(std::initializer_list<const char*> angleKeys = {"CROTA2"});
  // HGLT_OBS, else (all keys) CRLT_OBS or SOLAR_B0, else the ephemeris of the date.
  enum class B0Keys { all, hgltObsOnly };
  void loadB0(B0Keys keys);
  // HGLN_OBS (else 0) and, when asked, CRLN_OBS.
  enum class CarringtonLongitude { load, ignore };
  void loadLongitudes(CarringtonLongitude carrington);
  // DSUN_OBS, else fallback() in megametres when the date is known.
  template <class F>
  void loadDistance(F fallback) {
    if (header.has("DSUN_OBS")) wcs.setDsunObs(header.get<double>("DSUN_OBS") / 1000000.0);
    else if (wcs.dateObsTime != 0) wcs.setDsunObs(fallback());
  }
  // Centre, date (the first of the keys present), axes, observer (B0,
  // longitudes, distance) and the matrix: everything of the geometry but the
  // radius, whose keys differ per image kind.
  void loadObserverGeometry(std::initializer_list<const char*> dateKeys = {"T_OBS", "DATE_OBS", "DATE-OBS"});

  // What a writer of the geometry adds: the axis units, and the units of the
  // observer keywords as their comments.
  enum class AxisUnits { store, omit };
  enum class UnitComments { write, omit };
  // The header side of loadObserverGeometry, less the date: CRPIX, CTYPE,
  // CDELT, CUNIT, HGLT_OBS, HGLN_OBS, CRLN_OBS, DSUN_OBS and the CD matrix.
  void storeObserverGeometry(AxisUnits units, UnitComments comments);
  // Radius missing: the message and exit code 1.
  [[noreturn]] void noSunRadius() const;

  SolarWcs wcs;
  FitsHeader header;
};

extern template class SunImage<unsigned>;
extern template class SunImage<double>;

}  // namespace solarimage
