/*
 * Gathers the intensity statistics of an image under each region of the map. computeRegionStats
 * walks map and image together and passes each pixel of a listed label to that region's object,
 * whose add updates the running sums and stores the finite intensities. Moments and quantiles are
 * worked out from the stored values when asked for. NaN stands both for a result that cannot be
 * given and for moments not computed yet. writeRegionStatsTable then collects a row per region.
 */
#include "RegionStats.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "FitsFile.hpp"
#include "Utilities.hpp"

namespace holemask {

using namespace solarimage;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Infinities become NaN, so a table cell without a usable value has a single marker.
double finiteOrNaN(double v) { return std::isinf(v) ? kNaN : v; }

}  // namespace

// NaN in the minimum and maximum means that no finite intensity has been seen; in m2, m3 and m4 it
// means that the moments are still to be computed.
RegionIntensityStats::RegionIntensityStats(std::uint32_t id_, std::time_t time)
    : id(id_), observationTime(time), m2(kNaN), m3(kNaN), m4(kNaN), minIntensity(kNaN), maxIntensity(kNaN) {}

void RegionIntensityStats::add(const PixLoc& pixel, double intensity, const RealPixLoc& c, bool boundary, double r) {
  const double x = pixel.x;
  const double y = pixel.y;
  // A non-finite intensity marks the region as clipped and stays out of the intensity sums, but
  // its pixel still counts in numberPixels, the centre and the areas. This is why there are two
  // pixel counters.
  if (!std::isfinite(intensity)) {
    clipped = true;
  } else {
    // The isnan test lets the first value in, because every comparison with NaN is false.
    if (std::isnan(maxIntensity) || intensity > maxIntensity) maxIntensity = intensity;
    if (std::isnan(minIntensity) || intensity < minIntensity) minIntensity = intensity;
    totalIntensity += intensity;
    weightedSum.x += x * intensity;
    weightedSum.y += y * intensity;
    intensities.push_back(intensity);
    ++numberGoodPixels;
    // A new value shifts the mean, so moments computed earlier no longer hold and are marked for
    // recomputation.
    m2 = m3 = m4 = kNaN;
  }
  ++numberPixels;
  sum.x += x;
  sum.y += y;
  centerErrorX = std::abs(sum.x / numberPixels - c.x);
  centerErrorY = std::abs(sum.y / numberPixels - c.y);

  const double t = kSolarRadiusMm2 / (r * r);
  rawArea += t;
  rawAreaUncertainty += 2 * t * (2 / r + kRadiusSigma) + (boundary ? t : 0);
  const double dx = std::abs(x - c.x);
  const double dy = std::abs(y - c.y);
  const double q = r * r - dx * dx - dy * dy;
  // Pixels off the disk or beyond the factor of 16 are left out of this area and mark the region
  // as clipped, whereas extractRegions counts them with the capped factor. For r = 1000 a pixel
  // 999 from the centre has q = 1999 and a factor of about 22.4, so it is left out here yet still
  // counts in rawArea.
  if (q > 0 && r / std::sqrt(q) <= kMaxDeprojection) {
    const double d = t * r / std::sqrt(q);
    areaAtDiskCenter += d;
    areaAtDiskCenterUncertainty += t / std::sqrt(q * q * q) * (dy + dx + q * 2 * kRadiusSigma + (q + r * r) * 2 / r) +
                                   (boundary ? d : 0);
  } else {
    clipped = true;
  }
}

double RegionIntensityStats::mean() const {
  // The total can overflow to infinity even when every intensity added was finite.
  if (numberGoodPixels == 0 || !std::isfinite(totalIntensity)) return kNaN;
  return totalIntensity / numberGoodPixels;
}

// Sums the powers of the deviations from the mean without dividing by the count; the methods that
// use them do that. For 1, 2, 3 and 6 the mean is 3 and the sums are 14, 18 and 98.
void RegionIntensityStats::computeMoments() {
  const double mu = mean();
  if (!std::isfinite(mu)) {
    m2 = m3 = m4 = kNaN;
    return;
  }
  double s2 = 0, s3 = 0, s4 = 0;
  for (double v : intensities) {
    const double d = v - mu;
    const double d2 = d * d;
    s2 += d2;
    s3 += d2 * d;
    s4 += d2 * d2;
  }
  m2 = s2;
  m3 = s3;
  m4 = s4;
}

// Divides by the number of values, not by one less: the sums above give 14 / 4 = 3.5.
double RegionIntensityStats::variance() {
  if (std::isnan(m2)) computeMoments();
  if (numberGoodPixels == 0 || !std::isfinite(m2)) return kNaN;
  return m2 / numberGoodPixels;
}

double RegionIntensityStats::skewness() {
  if (std::isnan(m2) || std::isnan(m3)) computeMoments();
  // With equal intensities m2 is 0 and the ratio would divide by zero, so the skewness is NaN. For
  // the values 1, 2, 3 and 6 it is 2 * 18 / 14^1.5, about 0.69.
  if (numberGoodPixels == 0 || !std::isfinite(m2) || !std::isfinite(m3) || m2 <= 0) return kNaN;
  return std::sqrt(double(numberGoodPixels)) * m3 / std::sqrt(m2 * m2 * m2);
}

double RegionIntensityStats::kurtosis() {
  if (std::isnan(m2) || std::isnan(m4)) computeMoments();
  if (numberGoodPixels == 0 || !std::isfinite(m2) || !std::isfinite(m4) || m2 <= 0) return kNaN;
  // Subtracting 3 makes a normal distribution come out at 0; the same four values give 4 * 98 /
  // 196 - 3 = -1.
  return numberGoodPixels * m4 / (m2 * m2) - 3;
}

// The quantiles use the stored finite intensities, so pixels that add found non-finite have no
// influence on them.
double RegionIntensityStats::median() { return quantile(intensities, 0.5); }
double RegionIntensityStats::lowerQuartile() { return quantile(intensities, 0.25); }
double RegionIntensityStats::upperQuartile() { return quantile(intensities, 0.75); }

RealPixLoc RegionIntensityStats::center() const {
  if (numberPixels == 0) return sum;
  return RealPixLoc(sum.x / numberPixels, sum.y / numberPixels);
}

// The centre weighted by intensity: 1 at x = 10 and 3 at x = 14 give 52 / 4 = 13, where the plain
// centre is 12. A clipped region, or a total that is not positive, falls back to the plain centre.
RealPixLoc RegionIntensityStats::barycenter() const {
  if (!clipped && totalIntensity > 0) return RealPixLoc(weightedSum.x / totalIntensity, weightedSum.y / totalIntensity);
  if (numberPixels == 0) return RealPixLoc(0, 0);
  return center();
}

RegionStatsList computeRegionStats(const ColorMap& map, const EUVImage& image, const RegionList& regions) {
  if (image.width() != map.width() || image.height() != map.height())
    throw std::invalid_argument("image of " + std::to_string(image.width()) + "x" + std::to_string(image.height()) +
                                " pixels does not match the map of " + std::to_string(map.width()) + "x" +
                                std::to_string(map.height()) + " pixels");
  RegionStatsList stats;
  // The raw pointers stay valid while stats grows, because the vector moves its unique_ptrs and
  // not the objects they own.
  std::unordered_map<unsigned, RegionIntensityStats*> byLabel;
  const std::time_t time = static_cast<std::time_t>(image.observationTime());
  for (const auto& g : regions) {
    stats.push_back(std::make_unique<RegionIntensityStats>(g->id, time));
    byLabel[g->color] = stats.back().get();
  }
  // Distances and areas use the image's own Sun centre and radius, not the map's; the two share
  // just the pixel grid.
  const RealPixLoc c = image.sunCenter();
  const double r = image.sunRadius();
  for (unsigned y = 0; y < map.height(); ++y) {
    for (unsigned x = 0; x < map.width(); ++x) {
      const unsigned label = map.pixel(x, y);
      if (label == 0) continue;
      const auto it = byLabel.find(label);
      // Labels on the map that have no entry in the region list are passed over.
      if (it == byLabel.end()) continue;
      it->second->add(PixLoc(x, y), image.pixel(x, y), c, isBoundaryPixel(map, x, y), r);
    }
  }
  return stats;
}

// The list is not const because variance, skewness and kurtosis may compute and store the moments
// while the rows are filled.
void writeRegionStatsTable(FitsFile& file, RegionStatsList& stats) {
  std::vector<unsigned> ids, counts, goodCounts;
  std::vector<std::string> dates, clipped;
  std::vector<RealPixLoc> centers, barycenters;
  std::vector<double> minI, maxI, meanI, medianI, lowerI, upperI, var, skew, kurt, total, errX, errY, raw, rawU, disk,
      diskU;
  for (auto& s : stats) {
    ids.push_back(s->id);
    dates.push_back(isoDateText(s->observationTime));
    counts.push_back(s->numberPixels);
    goodCounts.push_back(s->numberGoodPixels);
    centers.push_back(s->center());
    barycenters.push_back(s->barycenter());
    minI.push_back(finiteOrNaN(s->minIntensity));
    maxI.push_back(finiteOrNaN(s->maxIntensity));
    meanI.push_back(s->mean());
    medianI.push_back(s->median());
    lowerI.push_back(s->lowerQuartile());
    upperI.push_back(s->upperQuartile());
    var.push_back(s->variance());
    skew.push_back(s->skewness());
    kurt.push_back(s->kurtosis());
    total.push_back(finiteOrNaN(s->totalIntensity));
    errX.push_back(s->centerErrorX * kCenterErrorScale + 1);
    errY.push_back(s->centerErrorY * kCenterErrorScale + 1);
    raw.push_back(s->rawArea);
    rawU.push_back(s->rawAreaUncertainty);
    disk.push_back(s->areaAtDiskCenter);
    diskU.push_back(s->areaAtDiskCenterUncertainty);
    clipped.push_back(s->clipped ? "T" : "F");
  }
  // The order of these calls is the column order of the table, and each vector holds one value per
  // region.
  file.writeColumn("ID", ids)
      .writeColumn("DATE_OBS", dates)
      .writeColumn("NUMBER_PIXELS", counts)
      .writeColumn("NUMBER_GOOD_PIXELS", goodCounts)
      .writeColumn("CENTER", centers)
      .writeColumn("BARYCENTER", barycenters)
      .writeColumn("MIN_INTENSITY", minI)
      .writeColumn("MAX_INTENSITY", maxI)
      .writeColumn("MEAN_INTENSITY", meanI)
      .writeColumn("MEDIAN_INTENSITY", medianI)
      .writeColumn("LOWERQUARTILE_INTENSITY", lowerI)
      .writeColumn("UPPERQUARTILE_INTENSITY", upperI)
      .writeColumn("VARIANCE", var)
      .writeColumn("SKEWNESS", skew)
      .writeColumn("KURTOSIS", kurt)
      .writeColumn("TOTAL_INTENSITY", total)
      .writeColumn("XCENTER_ERROR", errX)
      .writeColumn("YCENTER_ERROR", errY)
      .writeColumn("RAW_AREA", raw)
      .writeColumn("RAW_AREA_UNCERTAINITY", rawU)
      .writeColumn("AREA_ATDISKCENTER", disk)
      .writeColumn("AREA_ATDISKCENTER_UNCERTAINITY", diskU)
      .writeColumn("CLIPPED_SPATIAL", clipped);
}

}  // namespace holemask
