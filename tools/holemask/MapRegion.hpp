#pragma once
// One labelled region of the coronal-hole map: its position, box, centre and
// areas, measured by extractRegions, written as the table "Regions", and its
// boundary chain for the table "ChainCodes".
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "ColorMap.hpp"
#include "Coordinates.hpp"

namespace solarimage {
class FitsFile;
}

namespace holemask {

// Solar radius in Mm and the relative uncertainty of it, shared by the area sums.
inline constexpr double kSolarRadiusMm2 = 483731.37806400005;  // 695.508 squared
inline constexpr double kRadiusSigma = 3.73827475744348e-05;    // 0.026 / 695.508
inline constexpr double kMaxDeprojection = 16;
inline constexpr double kCenterErrorScale = 0.0167;
inline constexpr unsigned kNullPixel = 4294967295u;

// UTC texts of a time: "YYYY-MM-DDTHH:MM:SS", and the same without separators.
std::string isoDateText(std::time_t t);
std::string compactDateText(std::time_t t);

// True when one of the four neighbours of (x, y) has another value; outside counts as another value.
bool isBoundaryPixel(const solarimage::ColorMap& map, unsigned x, unsigned y);

class MapRegion {
public:
  MapRegion(std::uint32_t id, std::time_t observationTime, std::uint32_t color);

  std::uint32_t id;
  std::time_t observationTime;
  std::uint32_t color;
  solarimage::PixLoc first{kNullPixel, kNullPixel};
  solarimage::PixLoc boxMin{kNullPixel, kNullPixel};
  solarimage::PixLoc boxMax{kNullPixel, kNullPixel};
  std::time_t firstObservationTime;
  std::uint32_t numberPixels = 0;
  solarimage::RealPixLoc sum{0, 0};
  double centerErrorX = 0;
  double centerErrorY = 0;
  double areaProjected = 0;
  double areaProjectedUncertainty = 0;
  double areaDeprojected = 0;
  double areaDeprojectedUncertainty = 0;

  std::string dateObs() const { return isoDateText(observationTime); }
  std::string firstDateObs() const { return isoDateText(firstObservationTime); }
  std::string hekId() const;
  solarimage::RealPixLoc center() const;

  // The region's boundary on the map, thinned to at most maxPoints points;
  // maxDeviation in arcsec. Empty, with a message, when the box holds no pixel of the colour.
  std::vector<solarimage::PixLoc> chainCode(const solarimage::ColorMap& map, unsigned minPoints, unsigned maxPoints,
                                double maxDeviation) const;
};

using RegionList = std::vector<std::unique_ptr<MapRegion>>;

// One region per label, in ascending label order; ids follow the raster order of first pixels.
RegionList extractRegions(const solarimage::ColorMap& map);

// The columns of "Regions" into the current table of the file.
void writeRegionTable(solarimage::FitsFile& file, const RegionList& regions);

}  // namespace holemask
