#pragma once
// A synthetic Sun for the tool tests: an observer's view (grid and geometry,
// written independently of the library) and dark caps planted on the surface.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "fits_fixtures.hpp"

namespace fixtures {

inline constexpr double kDeg = M_PI / 180;
inline constexpr double kArcsec = kDeg / 3600;

// A view of the Sun: image grid and observer.
struct View {
  unsigned size = 1024;
  double cx = 0, cy = 0;   // disk centre, 0-based pixels
  double radiusPixels = 0;
  double crota = 0;         // degrees
  double dsunMm = 150000;
  double b0 = -3.5;         // degrees
  std::string date;

  double rsunArcsec() const { return std::asin(kSunRadiusMm / dsunMm) / kArcsec; }
  double cdelt() const { return rsunArcsec() / radiusPixels; }

  Keys keys() const {
    Keys k;
    k.set("CRPIX1", cx + 1).set("CRPIX2", cy + 1);
    k.set("CDELT1", cdelt()).set("CDELT2", cdelt());
    k.set("CTYPE1", std::string("HPLN-TAN")).set("CTYPE2", std::string("HPLT-TAN"));
    k.set("CUNIT1", std::string("arcsec")).set("CUNIT2", std::string("arcsec"));
    k.set("CROTA2", crota);
    k.set("RSUN_OBS", rsunArcsec()).set("RSUN_REF", kSunRadiusMm * 1e6);
    k.set("DSUN_OBS", dsunMm * 1e6);
    k.set("HGLT_OBS", b0).set("HGLN_OBS", 0.0).set("CRLN_OBS", 45.0);
    k.set("DATE-OBS", date);
    k.set("QUALITY", 0LL);
    return k;
  }

  // Stonyhurst longitude and latitude in degrees of the point seen at a pixel.
  std::optional<std::pair<double, double>> hgs(double px, double py) const {
    const double dx = px - cx, dy = py - cy;
    const double c = std::cos(crota * kDeg), s = std::sin(crota * kDeg);
    const double tx = cdelt() * (c * dx - s * dy) * kArcsec;
    const double ty = cdelt() * (s * dx + c * dy) * kArcsec;
    const double D = dsunMm, R = kSunRadiusMm;
    const double h = D * std::cos(ty) * std::cos(tx);
    const double q = h * h - D * D + R * R;
    if (q < 0) return std::nullopt;
    const double d = h - std::sqrt(q);
    const double x = d * std::cos(ty) * std::sin(tx);
    const double y = d * std::sin(ty);
    const double z = D - d * std::cos(ty) * std::cos(tx);
    const double cb = std::cos(b0 * kDeg), sb = std::sin(b0 * kDeg);
    const double lat = std::asin(std::clamp((y * cb + z * sb) / R, -1.0, 1.0));
    const double lon = std::atan2(x, z * cb - y * sb);
    return std::make_pair(lon / kDeg, lat / kDeg);
  }
};

// A planted hole: a spherical cap on the surface.
struct Cap {
  double lon, lat, radius;  // degrees
  double distance(double lon2, double lat2) const {
    const double c = std::sin(lat * kDeg) * std::sin(lat2 * kDeg) +
                     std::cos(lat * kDeg) * std::cos(lat2 * kDeg) * std::cos((lon2 - lon) * kDeg);
    return std::acos(std::clamp(c, -1.0, 1.0)) / kDeg;
  }
  double areaMm2() const { return 2 * M_PI * kSunRadiusMm * kSunRadiusMm * (1 - std::cos(radius * kDeg)); }
};

// The two holes of the detection tests.
inline const Cap capA{-20, 25, 10};
inline const Cap capB{30, -15, 8};

// The AIA view of the detection tests.
inline View aiaView() {
  View v;
  v.cx = 512.8;
  v.cy = 510.7;
  v.radiusPixels = 400;
  v.date = "2024-05-01T12:00:05.000";
  return v;
}

}  // namespace fixtures
