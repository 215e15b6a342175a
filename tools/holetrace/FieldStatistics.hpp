#pragma once
// Line-of-sight field under every label of the region map: each labelled AIA
// pixel is carried by differential rotation to the magnetogram and its field
// summed, raw and as radial flux weighted by the deprojected pixel area.

#include <cmath>
#include <cstdint>
#include <map>

#include "AIAImage.hpp"
#include "ColorMap.hpp"
#include "Coordinates.hpp"
#include "HMIImage.hpp"

namespace holetrace {

struct LabelFieldStats {
  std::uint32_t label = 0;
  std::uint32_t pixels = 0;        // label pixels seen
  std::uint32_t usable = 0;        // passed every test
  std::uint32_t limbExcluded = 0;  // on the disk, beyond 0.85 radius in the AIA image
  double sumLOS = 0;
  double sumAbsLOS = 0;
  double sumRadialWeighted = 0;     // sum of B / mu * A
  double sumAbsRadialWeighted = 0;  // sum of |B| / mu * A
};

// Ascending by label (unsigned order).
using FieldStatsByLabel = std::map<std::uint32_t, LabelFieldStats>;

// The tests of one pixel, each on the quantity the measurement computed.
namespace fieldfilter {
inline constexpr double maxLimbRatio = 0.7225;  // (0.85 radius)^2
inline constexpr double minMu = 0.5;
inline constexpr double maxAbsField = 5000;     // Gauss

// Squared distance from the AIA sun centre over the squared radius; the limit itself passes.
inline bool withinLimbLimit(double squaredDistance, double radius) {
  return !(squaredDistance / (radius * radius) > maxLimbRatio);
}
// 1 <= x < width - 1 and likewise for y, so that bilinear interpolation has its four neighbours.
inline bool insideInterpolationBorder(const solarimage::RealPixLoc& q, unsigned width, unsigned height) {
  return q.x >= 1 && q.x < double(width) - 1 && q.y >= 1 && q.y < double(height) - 1;
}
// A finite field of at most 5000 G in magnitude.
inline bool acceptableField(double b) { return std::isfinite(b) && std::fabs(b) <= maxAbsField; }
// Cosine of the heliocentric angle from the squared distance to the centre; NaN off the disk.
inline double cosHeliocentricAngle(double squaredDistance, double radius) {
  return std::sqrt(1 - squaredDistance / (radius * radius));
}
// mu at least 0.5 and a positive finite area.
inline bool acceptableGeometry(double mu, double area) {
  return std::isfinite(mu) && mu >= minMu && std::isfinite(area) && area > 0;
}
}  // namespace fieldfilter

// Scans the label image once, row by row; label 0 is background.
FieldStatsByLabel measureFieldStatistics(const solarimage::AIAImage& aia, const solarimage::HMIImage& magnetogram,
                                         const solarimage::ColorMap& labels);

// The three measures of the result; NaN where the denominator is 0.
double meanLOS(const LabelFieldStats& s);
double fluxImbalanceLOS(const LabelFieldStats& s);
double fluxImbalanceRadialAreaWeighted(const LabelFieldStats& s);

}  // namespace holetrace
