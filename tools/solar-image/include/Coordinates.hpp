#pragma once
// Value classes of the four frames the library converts between: pixels,
// helioprojective angles, heliocentric cartesian positions and heliographic
// longitude/latitude. A conversion that finds no point returns a value whose
// isNull() is true; the conversions themselves live in SunImage.

#include <cmath>
#include <cstdint>
#include <limits>

namespace solarimage {

template <class T>
class CartesianCoordinate {
public:
  T x{};
  T y{};

  CartesianCoordinate() = default;
  CartesianCoordinate(T x_, T y_) : x(x_), y(y_) {}
  CartesianCoordinate(const CartesianCoordinate&) = default;
  CartesianCoordinate& operator=(const CartesianCoordinate&) = default;
  virtual ~CartesianCoordinate() = default;

  // double: x or y NaN or infinite; unsigned: x or y equal to the largest value.
  virtual bool isNull() const;

  // Squared Euclidean distance; differences are taken signed, so the result is
  // the same in both directions.
  double squaredDistance(const CartesianCoordinate& other) const;
};

template <>
inline bool CartesianCoordinate<double>::isNull() const {
  return !std::isfinite(x) || !std::isfinite(y);
}

template <>
inline bool CartesianCoordinate<unsigned>::isNull() const {
  constexpr unsigned null = std::numeric_limits<unsigned>::max();
  return x == null || y == null;
}

template <>
inline double CartesianCoordinate<double>::squaredDistance(const CartesianCoordinate& other) const {
  const double dx = x - other.x;
  const double dy = y - other.y;
  return dx * dx + dy * dy;
}

template <>
inline double CartesianCoordinate<unsigned>::squaredDistance(const CartesianCoordinate& other) const {
  const double dx = static_cast<double>(static_cast<std::int64_t>(x) - static_cast<std::int64_t>(other.x));
  const double dy = static_cast<double>(static_cast<std::int64_t>(y) - static_cast<std::int64_t>(other.y));
  return dx * dx + dy * dy;
}

// Pixel position with real coordinates, 0-based; (0, 0) is the centre of the first pixel.
class RealPixLoc : public CartesianCoordinate<double> {
public:
  using CartesianCoordinate<double>::CartesianCoordinate;
  RealPixLoc() = default;
  RealPixLoc(const CartesianCoordinate<double>& c) : CartesianCoordinate<double>(c) {}
};

// Helioprojective cartesian angles in arcseconds from the sun centre.
class HPC : public CartesianCoordinate<double> {
public:
  using CartesianCoordinate<double>::CartesianCoordinate;
  HPC() = default;
  HPC(const CartesianCoordinate<double>& c) : CartesianCoordinate<double>(c) {}
};

// Heliocentric cartesian position in megametres; z points to the observer and
// is not part of the null test.
class HCC : public CartesianCoordinate<double> {
public:
  double z{};

  HCC() = default;
  HCC(double x_, double y_, double z_) : CartesianCoordinate<double>(x_, y_), z(z_) {}
  HCC(const HCC&) = default;
  HCC& operator=(const HCC&) = default;
  ~HCC() override = default;
};

// Integer pixel position, 0-based; 4294967295 in either component is null.
class PixLoc : public CartesianCoordinate<unsigned> {
public:
  using CartesianCoordinate<unsigned>::CartesianCoordinate;
  PixLoc() = default;
  PixLoc(const CartesianCoordinate<unsigned>& c) : CartesianCoordinate<unsigned>(c) {}
};

// Heliographic longitude and latitude in radians.
class HeliographicCoordinate {
public:
  double longitude{};
  double latitude{};

  HeliographicCoordinate() = default;
  HeliographicCoordinate(double longitude_, double latitude_) : longitude(longitude_), latitude(latitude_) {}
  HeliographicCoordinate(const HeliographicCoordinate&) = default;
  HeliographicCoordinate& operator=(const HeliographicCoordinate&) = default;
  virtual ~HeliographicCoordinate() = default;

  virtual bool isNull() const { return !std::isfinite(longitude) || !std::isfinite(latitude); }
};

// Heliographic Stonyhurst coordinate.
class HGS : public HeliographicCoordinate {
public:
  using HeliographicCoordinate::HeliographicCoordinate;
  HGS() = default;
  HGS(const HeliographicCoordinate& c) : HeliographicCoordinate(c) {}
};

}  // namespace solarimage
