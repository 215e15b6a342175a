/*
 * Walks the label map once and gathers sums for each label other than 0. A pixel passes a chain of
 * tests, is carried to the magnetogram on the way, and reaches the sums only after the last test.
 * The three functions at the end turn finished sums into the measures that are written out.
 */
#include "FieldStatistics.hpp"

#include <cmath>
#include <limits>

namespace holetrace {

using namespace solarimage;

FieldStatsByLabel measureFieldStatistics(const AIAImage& aia, const HMIImage& magnetogram, const ColorMap& labels)
{
  using namespace fieldfilter;
  FieldStatsByLabel stats;
  const RealPixLoc aiaCentre = aia.sunCenter();
  const double aiaRadius = aia.sunRadius();
  const RealPixLoc hmiCentre = magnetogram.sunCenter();
  const double hmiRadius = magnetogram.sunRadius();
  const unsigned hmiWidth = magnetogram.width();
  const unsigned hmiHeight = magnetogram.height();
  // Consecutive pixels mostly share a label, so the last entry is kept at hand.
  LabelFieldStats* current = nullptr;
  // Map positions serve unchanged as AIA pixel positions, so both images need the same size;
  // runRegionExtractor checks that beforehand.
  for (unsigned y = 0; y < labels.height(); ++y) {
    for (unsigned x = 0; x < labels.width(); ++x) {
      const unsigned label = labels.pixel(x, y);
      if (label == 0) continue;
      if (!current || current->label != label) {
        // Inserting into a std::map leaves its other entries in place, so the pointer stays valid
        // as new labels arrive.
        current = &stats[label];
        current->label = label;
      }
      LabelFieldStats& s = *current;
      ++s.pixels;
      const RealPixLoc p(x, y);
      // Pixels off the disk leave before the limb test, so they count in pixels but not in
      // limbExcluded.
      if (aia.pixelToHGS(p).isNull()) continue;
      if (!withinLimbLimit(p.squaredDistance(aiaCentre), aiaRadius)) {
        ++s.limbExcluded;
        continue;
      }
      const RealPixLoc q = aia.rotatePixelTo(p, magnetogram);
      if (q.isNull()) continue;
      if (!insideInterpolationBorder(q, hmiWidth, hmiHeight)) continue;
      const double b = magnetogram.interpolate(static_cast<float>(q.x), static_cast<float>(q.y));
      if (!acceptableField(b)) continue;
      const double mu = cosHeliocentricAngle(q.squaredDistance(hmiCentre), hmiRadius);
      const double area = aia.realPixelArea(p);
      // A mu of at least 0.5 also bounds the division below: the field grows at most twofold.
      if (!acceptableGeometry(mu, area)) continue;
      ++s.usable;
      s.sumLOS += b;
      s.sumAbsLOS += std::fabs(b);
      // With b = -10, mu = 0.8 and area = 2 this adds -25, and the next line adds 25.
      s.sumRadialWeighted += b / mu * area;
      s.sumAbsRadialWeighted += std::fabs(b) / mu * area;
    }
  }
  return stats;
}

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}

double meanLOS(const LabelFieldStats& s) { return s.usable == 0 ? kNaN : s.sumLOS / s.usable; }

double fluxImbalanceLOS(const LabelFieldStats& s)
{
  // Fields of 6 and -2 give 4 / 8 = 0.5. The denominator is also 0 when every usable pixel has
  // field 0, so NaN does not imply usable == 0.
  return s.sumAbsLOS == 0 ? kNaN : std::fabs(s.sumLOS) / s.sumAbsLOS;
}

double fluxImbalanceRadialAreaWeighted(const LabelFieldStats& s)
{
  return s.sumAbsRadialWeighted == 0 ? kNaN : std::fabs(s.sumRadialWeighted) / s.sumAbsRadialWeighted;
}

}  // namespace holetrace
