/*
 * Reads and writes solar images with their header geometry, converts between pixel and solar
 * coordinates, and makes map projections. Loading fills wcs from the header, and storing writes
 * wcs back before the header leaves the object. A pixel goes to the surface through HPC
 * (arcseconds on the sky), HCC (megametres from the Sun's centre) and HGS (longitude and latitude
 * in radians), and returns by the inverse steps. Points off the disk travel along this chain as
 * infinite coordinates, which the converters check for. Projections fill the target by looking up
 * each of its pixels in the source.
 */
#include "SunImage.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <limits>
#include <vector>

#include "FitsFile.hpp"
#include "SolarEphemeris.hpp"
#include "SolarImageError.hpp"

namespace solarimage {

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = 3.14159265358979323846;
constexpr double kHalfPi = 1.5707963267948966;
}  // namespace

// Until a header is read, the disk is assumed centred and as wide as the image: a 1024 by 1024
// image gets centre (512, 512) and radius 512.
template <class T>
SunImage<T>::SunImage(unsigned width, unsigned height)
    : Image<T>(width, height), wcs(RealPixLoc(width * 0.5, height * 0.5), width * 0.5)
{
}

template <class T>
SunImage<T>::~SunImage() = default;

// Header first, pixels second, fields last: loadHeaderFields() may work on the pixels too, as
// EITImage's version does, so they must already be in memory.
template <class T>
FitsFile& SunImage<T>::readFits(FitsFile& file)
{
  file.readHeader(header);
  Image<T>::readFits(file);
  loadHeaderFields();
  return file;
}

template <class T>
FitsFile& SunImage<T>::writeFits(FitsFile& file, int mode, const std::string& name)
{
  // Brings the header up to date with wcs, since changes such as those of transform() are made in
  // wcs.
  storeHeaderFields();
  return file.writeImage<T>(this->data(), this->width(), this->height(), mode, name, {&header});
}

template <class T>
bool SunImage<T>::writeFitsFile(const std::string& path, int mode, const std::string& name)
{
  try {
    FitsFile file(path, FitsFile::create);
    writeFits(file, mode, name);
    // Success is known only once close() reports it, so true is returned from here alone. Standard
    // exceptions become a logged failure and do not reach the caller.
    if (file.close()) return true;
    // The file made here is incomplete: none is better than a short one.
    ::unlink(path.c_str());
    return false;
  } catch (const std::exception& e) {
    // A path that cannot be created is a failed write like any other.
    std::cerr << e.what() << std::endl;
    return false;
  }
}

// The header is refreshed from wcs on every call. Edits made through the returned reference to
// keys that storeHeaderFields() writes are therefore overwritten at the next call or write; change
// wcs for those.
template <class T>
FitsHeader& SunImage<T>::getHeader()
{
  storeHeaderFields();
  return header;
}

template <class T>
std::string SunImage<T>::instrument() const
{
  return header.has("INSTRUME") ? header.get("INSTRUME") : std::string("UNKNOWN");
}

template <class T>
std::string SunImage<T>::label() const
{
  std::string text;
  if (header.has("TELESCOP")) text = header.get("TELESCOP") + " ";
  return text + instrument() + " " + wcs.dateObs;
}

template <class T>
bool SunImage<T>::loadSunCenter()
{
  if (header.has("CRPIX1") && header.has("CRPIX2")) {
    // FITS counts pixels from 1 and this code from 0, so CRPIX1 = 512.5 becomes 511.5;
    // storeObserverGeometry() adds the 1 back. The reference pixel is taken to be the centre of
    // the disk.
    wcs.setSunCenter(header.get<double>("CRPIX1") - 1, header.get<double>("CRPIX2") - 1);
    return true;
  }
  std::cerr << "Error: Fits header not conform: No CRPIX1 or CRPIX2 keyword." << std::endl;
  return false;
}

template <class T>
bool SunImage<T>::loadCType()
{
  if (header.has("CTYPE1") && header.has("CTYPE2")) {
    wcs.setCType(header.get("CTYPE1"), header.get("CTYPE2"));
    return true;
  }
  std::cerr << "Error: Fits header not conform: No CTYPE1 or CTYPE2 keyword." << std::endl;
  return false;
}

template <class T>
bool SunImage<T>::loadCDelt()
{
  if (header.has("CDELT1") && header.has("CDELT2")) {
    wcs.setCDelt(header.get<double>("CDELT1"), header.get<double>("CDELT2"));
    return true;
  }
  std::cerr << "Error: Fits header not conform: No CDELT1 or CDELT2 keyword." << std::endl;
  return false;
}

// The first key present wins, so the order of the list is the order of preference. Without any of
// them the date stays as it was and no message is printed.
template <class T>
bool SunImage<T>::loadDateObs(std::initializer_list<const char*> keys)
{
  for (const char* key : keys) {
    if (header.has(key)) {
      wcs.setDateObs(header.get(key));
      return true;
    }
  }
  return false;
}

// Takes the first complete description it finds: the CD matrix, then PC entries, then a roll
// angle. A set lacking one of its four keys is passed over. PC and angle use wcs.cdelt1 and
// cdelt2, so loadCDelt() must come first.
template <class T>
bool SunImage<T>::loadMatrix(std::initializer_list<const char*> angleKeys)
{
  auto hasAll = [this](const char* a, const char* b, const char* c, const char* d) {
    return header.has(a) && header.has(b) && header.has(c) && header.has(d);
  };
  if (hasAll("CD1_1", "CD1_2", "CD2_1", "CD2_2")) {
    wcs.setCD(header.get<double>("CD1_1"), header.get<double>("CD1_2"), header.get<double>("CD2_1"),
              header.get<double>("CD2_2"));
    return true;
  }
  if (hasAll("PC1_1", "PC1_2", "PC2_1", "PC2_2")) {
    wcs.setPC(header.get<double>("PC1_1"), header.get<double>("PC1_2"), header.get<double>("PC2_1"),
              header.get<double>("PC2_2"));
    return true;
  }
  for (const char* key : angleKeys) {
    if (header.has(key)) {
      wcs.setCrota2(header.get<double>(key));
      return true;
    }
  }
  return false;
}

template <class T>
void SunImage<T>::noSunRadius() const
{
  throw SolarImageError("Error: No sun radius found in header");
}

// The date precedes B0 and the distance, which may be computed from it, and CDELT precedes the
// matrix, which may be scaled by it. The results of the individual loads are ignored, so a missing
// keyword does not stop the rest.
template <class T>
void SunImage<T>::loadObserverGeometry(std::initializer_list<const char*> dateKeys)
{
  loadSunCenter();
  loadDateObs(dateKeys);
  loadCType();
  loadCDelt();
  loadB0(B0Keys::all);
  loadLongitudes(CarringtonLongitude::load);
  loadDistance([this] { return sunDistance(wcs.dateObsTime); });
  loadMatrix();
}

template <class T>
void SunImage<T>::loadB0(B0Keys keys)
{
  // Header values are tried from HGLT_OBS down, and the ephemeris only when the date is known.
  // With neither, B0 keeps its previous value.
  const bool all = keys == B0Keys::all;
  if (header.has("HGLT_OBS")) wcs.setB0(header.get<double>("HGLT_OBS"));
  else if (all && header.has("CRLT_OBS")) wcs.setB0(header.get<double>("CRLT_OBS"));
  else if (all && header.has("SOLAR_B0")) wcs.setB0(header.get<double>("SOLAR_B0"));
  else if (wcs.dateObsTime != 0) wcs.setB0(solarB0(wcs.dateObsTime));
}

template <class T>
void SunImage<T>::loadLongitudes(CarringtonLongitude carrington)
{
  // Without the key the observer is placed at longitude 0, the meridian facing Earth. The
  // Carrington longitude has no such default and stays as it was.
  wcs.setHglnObs(header.has("HGLN_OBS") ? header.get<double>("HGLN_OBS") : 0.0);
  if (carrington == CarringtonLongitude::load && header.has("CRLN_OBS"))
    wcs.setCrlnObs(header.get<double>("CRLN_OBS"));
}

template <class T>
void SunImage<T>::storeObserverGeometry(AxisUnits units, UnitComments comments)
{
  const bool withComments = comments == UnitComments::write;
  const std::string degrees = withComments ? "[deg]" : "";
  header.set("CRPIX1", wcs.sunCenter.x + 1);
  header.set("CRPIX2", wcs.sunCenter.y + 1);
  header.set("CTYPE1", wcs.ctype1);
  header.set("CTYPE2", wcs.ctype2);
  header.set("CDELT1", wcs.cdelt1);
  header.set("CDELT2", wcs.cdelt2);
  if (units == AxisUnits::store) {
    header.set("CUNIT1", wcs.cunit1);
    header.set("CUNIT2", wcs.cunit2);
  }
  // Converts radians to degrees and megametres to metres, the reverse of what the setters and
  // loaders do.
  header.set("HGLT_OBS", wcs.b0 * kRadiansToDegrees, degrees);
  header.set("HGLN_OBS", wcs.hglnObs * kRadiansToDegrees, degrees);
  header.set("CRLN_OBS", wcs.crlnObs * kRadiansToDegrees, degrees);
  header.set("DSUN_OBS", wcs.dsunObs * 1000000.0, withComments ? "[m]" : "");
  // The orientation is written as a CD matrix, which loadMatrix() prefers over PC entries or roll
  // keys still in the header.
  header.set("CD1_1", wcs.cd11);
  header.set("CD1_2", wcs.cd12);
  header.set("CD2_1", wcs.cd21);
  header.set("CD2_2", wcs.cd22);
}

template <class T>
void SunImage<T>::loadHeaderFields()
{
  loadObserverGeometry();
  // R_SUN is in pixels; the two fallbacks are in arcseconds and are divided by CDELT1. With none
  // of them the old radius stays and only a message is printed.
  if (header.has("R_SUN")) wcs.setSunRadius(header.get<double>("R_SUN"));
  else if (header.has("RSUN_OBS")) wcs.setSunRadius(header.get<double>("RSUN_OBS") / wcs.cdelt1);
  else if (header.has("RSUN_ARC")) wcs.setSunRadius(header.get<double>("RSUN_ARC") / wcs.cdelt1);
  else std::cerr << "Error: No sun radius found in header" << std::endl;
}

template <class T>
void SunImage<T>::storeHeaderFields()
{
  storeObserverGeometry(AxisUnits::store, UnitComments::omit);
  header.set("DATE_OBS", wcs.dateObs);
  header.set("R_SUN", wcs.sunRadius);
}

// Gives the solar surface covered by one pixel, in square megametres, growing towards the limb as
// the surface tilts away. With radius 1000 pixels and 695.7 Mm, it is 0.484 at the centre and
// 695.7 * 695.7 / (1000 * 800) = 0.605 at 600 pixels out.
template <class T>
double SunImage<T>::realPixelArea(const RealPixLoc& p) const
{
  const double r = wcs.sunRadius;
  const double dx = p.x - wcs.sunCenter.x;
  const double dy = p.y - wcs.sunCenter.y;
  const double q = r * r - (dx * dx + dy * dy);
  // On or beyond the limb the result is NaN; the negated test also catches a NaN input.
  if (!(q > 0)) return std::numeric_limits<double>::quiet_NaN();
  return wcs.sunRadiusMm * wcs.sunRadiusMm / (r * std::sqrt(q));
}

template <class T>
void SunImage<T>::nullifyAboveRadius(double factor)
{
  // Squared distances are compared, which saves a root per pixel. A pixel exactly at the limit is
  // kept.
  const double limit = factor * factor * wcs.sunRadius * wcs.sunRadius;
  const double cx = wcs.sunCenter.x;
  const double cy = wcs.sunCenter.y;
  for (unsigned i = 0; i < this->height_; ++i) {
    const double dy2 = (i - cy) * (i - cy);
    T* row = this->pixels_.get() + std::size_t(i) * this->width_;
    for (unsigned j = 0; j < this->width_; ++j) {
      if ((j - cx) * (j - cx) + dy2 > limit) row[j] = this->nullvalue_;
    }
  }
}

template <class T>
HPC SunImage<T>::pixelToHPC(const RealPixLoc& p) const
{
  const double dx = p.x - wcs.sunCenter.x;
  const double dy = p.y - wcs.sunCenter.y;
  return HPC(wcs.cd11 * dx + wcs.cd12 * dy, wcs.cd21 * dx + wcs.cd22 * dy);
}

// Intersects the line of sight with the solar sphere by solving a quadratic for the distance d
// from the observer. z points to the observer, so looking straight at the centre gives d = d0 - r
// and the point (0, 0, r).
template <class T>
HCC SunImage<T>::hpcToHCC(const HPC& c) const
{
  const double tx = c.x * kArcsecToRadians;
  const double ty = c.y * kArcsecToRadians;
  const double d0 = wcs.dsunObs;
  const double r = wcs.sunRadiusMm;
  const double cosx = std::cos(tx);
  const double cosy = std::cos(ty);
  const double h = d0 * cosy * cosx;
  const double q = h * h - d0 * d0 + r * r;
  // No real root means the line misses the Sun. Negating the test sends NaN, from geometry not yet
  // set, the same way.
  if (!(q >= 0)) return HCC(kInf, kInf, kInf);
  // The smaller root is the near side of the sphere, the one that is visible.
  const double d = h - std::sqrt(q);
  return HCC(d * cosy * std::sin(tx), d * std::sin(ty), d0 - d * cosy * cosx);
}

template <class T>
HCC SunImage<T>::pixelToHCC(const RealPixLoc& p) const
{
  return hpcToHCC(pixelToHPC(p));
}

template <class T>
HGS SunImage<T>::hccToHGS(const HCC& c) const
{
  if (c.isNull()) return HGS(kInf, kInf);
  const double s = (wcs.sinB0 * c.z + wcs.cosB0 * c.y) / wcs.sunRadiusMm;
  // At the pole rounding can push s slightly above 1, where asin() would give NaN, so it is held
  // at 90 degrees.
  const double latitude = s < 1 ? std::asin(s) : kHalfPi;
  const double longitude = std::atan2(c.x, c.z * wcs.cosB0 - c.y * wcs.sinB0) + wcs.hglnObs;
  return HGS(longitude, latitude);
}

template <class T>
HGS SunImage<T>::pixelToHGS(const RealPixLoc& p) const
{
  return hccToHGS(pixelToHCC(p));
}

// Inverse of hccToHGS(): takes off the observer's longitude, then tilts by B0. The point is placed
// on the sphere of radius sunRadiusMm, also when it lies on the far side, so callers must check
// visibility themselves.
template <class T>
HCC SunImage<T>::hgsToHCC(const HGS& c) const
{
  if (c.isNull()) return HCC(kInf, kInf, kInf);
  const double r = wcs.sunRadiusMm;
  const double delta = c.longitude - wcs.hglnObs;
  const double cosLat = std::cos(c.latitude);
  const double sinLat = std::sin(c.latitude);
  const double cosLon = std::cos(delta);
  return HCC(r * cosLat * std::sin(delta), r * (sinLat * wcs.cosB0 - cosLat * cosLon * wcs.sinB0),
             r * (cosLat * cosLon * wcs.cosB0 + sinLat * wcs.sinB0));
}

template <class T>
HPC SunImage<T>::hccToHPC(const HCC& c) const
{
  if (c.isNull()) return HPC(kInf, kInf);
  // depth is the distance to the point along the axis towards the Sun's centre, so perspective is
  // included and not just a parallel projection.
  const double depth = wcs.dsunObs - c.z;
  const double d = std::sqrt(c.x * c.x + c.y * c.y + depth * depth);
  return HPC(std::atan2(c.x, depth) * kRadiansToArcsec, std::asin(c.y / d) * kRadiansToArcsec);
}

template <class T>
RealPixLoc SunImage<T>::hccToPixel(const HCC& c) const
{
  const HPC t = hccToHPC(c);
  return RealPixLoc(wcs.icd11 * t.x + wcs.icd12 * t.y + wcs.sunCenter.x,
                    wcs.icd21 * t.x + wcs.icd22 * t.y + wcs.sunCenter.y);
}

// Finds where the surface feature under p appears in the other image, after solar rotation over
// the time between them. This image's geometry gives the longitude and latitude, and the other
// image's geometry turns them back into a pixel. Infinite coordinates mean there is no such place.
template <class T>
RealPixLoc SunImage<T>::rotatePixelTo(const RealPixLoc& p, const SunImage& other) const
{
  // If either time is negative, no rotation is applied. Longer gaps are limited to what 32 bits
  // hold, about 68 years.
  int32_t dt = 0;
  if (observationTime() >= 0 && other.observationTime() >= 0) {
    const int64_t diff = other.observationTime() - observationTime();
    dt = static_cast<int32_t>(std::clamp<int64_t>(diff, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
  }
  HGS g = pixelToHGS(p);
  if (g.isNull()) return RealPixLoc(kInf, kInf);
  const double s = std::sin(g.latitude);
  const double s2 = s * s;
  // The Sun turns more slowly away from its equator: 14.71 degrees a day at latitude 0, but at 30
  // degrees s2 is 0.25 and the rate about 14.00.
  const double rate = (s2 * (-2.39 - 1.78 * s2)) + 14.71;  // degrees per day
  g.longitude += rate * kDegreesToRadians / 86400.0 * dt;
  // Longitudes past 90 degrees count as turned out of sight.
  if (g.longitude > kHalfPi || g.longitude < -kHalfPi) return RealPixLoc(kInf, kInf);
  return other.hccToPixel(other.hgsToHCC(g));
}

// Projections. Map rows and columns give (longitude, latitude); the disk position
// comes either from the full geometry (exact) or from an orthographic view with
// north up and B0 = 0.

namespace {

enum class Projection { lambert, equirectangular, sinusoidal };

}  // namespace

// Fills the map by finding, for each map pixel, its place on the disk and interpolating there, so
// the map has no gaps. Everything starts as null, and pixels that are skipped stay so.
template <class T>
static void projectOnto(SunImage<T>& map, const SunImage<T>& disk, bool exact, Projection kind)
{
  const unsigned w = map.width();
  const unsigned h = map.height();
  const T null = map.nullvalue();
  T* out = map.data();
  std::fill(out, out + map.numberPixels(), null);
  const double cx = disk.sunCenter().x;
  const double cy = disk.sunCenter().y;
  const double r = disk.sunRadius();
  // Column longitudes and their sines are the same on every row.
  std::vector<double> columnLon(w);
  std::vector<double> columnSin(w);
  for (unsigned j = 0; j < w; ++j) {
    // Columns run from -90 degrees in equal steps: with 360 columns, column 180 is longitude 0.
    columnLon[j] = j * (kPi / w) - kHalfPi;
    columnSin[j] = std::sin(columnLon[j]);
  }
  for (unsigned i = 0; i < h; ++i) {
    double lat;
    switch (kind) {
      // Rows are evenly spaced in the sine of latitude, which makes areas equal. With 4 rows, row
      // 3 gives asin(0.5), or 30 degrees.
      case Projection::lambert: lat = std::asin(i * (2.0 / h) - 1); break;
      default: lat = i * (kPi / h) - kHalfPi; break;
    }
    const double cosLat = std::cos(lat);
    const double sinLat = std::sin(lat);
    for (unsigned j = 0; j < w; ++j) {
      double lon = columnLon[j];
      double sinLon = columnSin[j];
      if (kind == Projection::sinusoidal) {
        // Rows shrink with the cosine of latitude. At 60 degrees, a column at 40 stands for
        // longitude 80, while one at 50 would be 100 and stays null.
        lon /= cosLat;
        if (!(lon >= -kHalfPi && lon <= kHalfPi)) continue;
        sinLon = std::sin(lon);
      }
      T value;
      if (exact) {
        value = disk.interpolate(disk.hccToPixel(disk.hgsToHCC(HGS(lon, lat))));
      } else {
        const double x = sinLon * cosLat * r + cx;
        const double y = sinLat * r + cy;
        value = disk.interpolate(static_cast<float>(x), static_cast<float>(y));
      }
      out[std::size_t(i) * w + j] = value;
    }
  }
}

// Reverses projectOnto(): each disk pixel is turned into longitude and latitude, then into a map
// position to interpolate. Both functions must use the same formulas for a projection, or a round
// trip shifts the image.
template <class T>
static void deprojectOnto(SunImage<T>& disk, const SunImage<T>& map, bool exact, Projection kind)
{
  const unsigned w = disk.width();
  const unsigned h = disk.height();
  const T null = disk.nullvalue();
  T* out = disk.data();
  std::fill(out, out + disk.numberPixels(), null);
  const double wm = map.width();
  const double hm = map.height();
  const double cx = disk.sunCenter().x;
  const double cy = disk.sunCenter().y;
  const double r = disk.sunRadius();
  for (unsigned i = 0; i < h; ++i) {
    const double hy = (i - cy) / r;
    if (!exact && !(hy >= -1 && hy <= 1)) continue;
    // Without the full geometry the latitude is the row's.
    const double rowLat = exact ? 0.0 : std::asin(hy);
    const double rowCos = exact ? 0.0 : std::cos(rowLat);
    const double rowSin = exact ? 0.0 : std::sin(rowLat);
    for (unsigned j = 0; j < w; ++j) {
      double lon;
      double lat;
      if (exact) {
        const HGS g = disk.pixelToHGS(RealPixLoc(j, i));
        if (g.isNull()) continue;
        lon = g.longitude;
        lat = g.latitude;
      } else {
        const double o = (j - cx) / r;
        // Rejecting points off the disk also keeps o / rowCos within -1 to 1, up to rounding, for
        // the asin() below.
        if (o * o + hy * hy > 1) continue;
        lat = rowLat;
        lon = std::asin(o / rowCos);
      }
      double mx;
      double my;
      switch (kind) {
        case Projection::lambert:
          mx = (lon + kHalfPi) * wm / kPi;
          // Inverts the equal-area rows of projectOnto(): latitude 30 degrees on 4 rows gives (0.5
          // + 1) * 4 / 2 = 3.
          my = ((exact ? std::sin(lat) : rowSin) + 1) * hm / 2;
          break;
        case Projection::equirectangular:
          mx = (lon + kHalfPi) * wm / kPi;
          my = (lat + kHalfPi) * hm / kPi;
          break;
        default:
          // Multiplying by the cosine of latitude undoes the division made when projecting.
          mx = (lon * (exact ? std::cos(lat) : rowCos) + kHalfPi) * wm / kPi;
          my = (lat + kHalfPi) * hm / kPi;
          break;
      }
      out[std::size_t(i) * w + j] = map.interpolate(static_cast<float>(mx), static_cast<float>(my));
    }
  }
}

template <class T>
void SunImage<T>::lambertCylindricalProjection(const SunImage& disk, bool exact)
{
  projectOnto(*this, disk, exact, Projection::lambert);
}

template <class T>
void SunImage<T>::equirectangularProjection(const SunImage& disk, bool exact)
{
  projectOnto(*this, disk, exact, Projection::equirectangular);
}

template <class T>
void SunImage<T>::sinusoidalProjection(const SunImage& disk, bool exact)
{
  projectOnto(*this, disk, exact, Projection::sinusoidal);
}

template <class T>
void SunImage<T>::lambertCylindricalDeprojection(const SunImage& map, bool exact)
{
  deprojectOnto(*this, map, exact, Projection::lambert);
}

template <class T>
void SunImage<T>::equirectangularDeprojection(const SunImage& map, bool exact)
{
  deprojectOnto(*this, map, exact, Projection::equirectangular);
}

template <class T>
void SunImage<T>::sinusoidalDeprojection(const SunImage& map, bool exact)
{
  deprojectOnto(*this, map, exact, Projection::sinusoidal);
}

template <class T>
void SunImage<T>::transform(double angle, const RealPixLoc& shift, double scale)
{
  // Centre and angle are read first, because the setters below overwrite the values they come
  // from.
  const RealPixLoc centre = wcs.sunCenter;
  const double rho = rotationAngle();
  // The resampler turns content by minus its angle; asking for -angle turns the
  // content by +angle, which is what the new CROTA2 (rho + angle) describes.
  Image<T>::transform(centre, -angle, shift, scale);
  wcs.setSunCenter(centre.x + shift.x, centre.y + shift.y);
  // Scale 2 doubles the radius in pixels and halves CDELT, so the angular size of the Sun stays
  // the same. fabs() keeps the radius positive for a mirroring scale.
  wcs.setSunRadius(std::fabs(scale) * wcs.sunRadius);
  wcs.setCDelt(wcs.cdelt1 / scale, wcs.cdelt2 / scale);
  // Has to follow setCDelt(), since the CD matrix is rebuilt here from the new pixel scale.
  wcs.setCrota2(rho + angle);
}

// The template bodies are in this source file, so other files can link only the pixel types
// instantiated here; a new type needs its own line.
template class SunImage<unsigned>;
template class SunImage<double>;

}  // namespace solarimage
