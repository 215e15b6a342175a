#pragma once
// Intensity statistics of every region of the coronal-hole map on one
// statistics image, and their table "<channel>_CoronalHoleStats".
#include <cstdint>
#include <ctime>
#include <deque>
#include <memory>
#include <vector>

#include "ColorMap.hpp"
#include "Coordinates.hpp"
#include "EUVImage.hpp"
#include "MapRegion.hpp"

namespace solarimage {
class FitsFile;
}

namespace holemask {

class RegionIntensityStats {
public:
  RegionIntensityStats(std::uint32_t id, std::time_t observationTime);

  std::uint32_t id;
  std::time_t observationTime;
  std::uint32_t numberPixels = 0;
  std::uint32_t numberGoodPixels = 0;
  double m2, m3, m4;
  double minIntensity, maxIntensity;
  double totalIntensity = 0;
  double centerErrorX = 0;
  double centerErrorY = 0;
  double rawArea = 0;
  double rawAreaUncertainty = 0;
  double areaAtDiskCenter = 0;
  double areaAtDiskCenterUncertainty = 0;
  solarimage::RealPixLoc sum{0, 0};
  solarimage::RealPixLoc weightedSum{0, 0};
  bool clipped = false;
  std::deque<double> intensities;

  void add(const solarimage::PixLoc& pixel, double intensity, const solarimage::RealPixLoc& sunCenter, bool boundary,
           double sunRadius);

  double mean() const;
  double variance();
  double skewness();
  double kurtosis();
  // Order statistics of the finite intensities; they reorder the list.
  double median();
  double lowerQuartile();
  double upperQuartile();
  solarimage::RealPixLoc center() const;
  solarimage::RealPixLoc barycenter() const;
  void computeMoments();
};

using RegionStatsList = std::vector<std::unique_ptr<RegionIntensityStats>>;

// One entry per region, in the order of the regions. The image must have the
// map's size; std::invalid_argument otherwise.
RegionStatsList computeRegionStats(const solarimage::ColorMap& map, const solarimage::EUVImage& image,
                                   const RegionList& regions);

// The columns of a statistics table into the current table of the file.
void writeRegionStatsTable(solarimage::FitsFile& file, RegionStatsList& stats);

}  // namespace holemask
