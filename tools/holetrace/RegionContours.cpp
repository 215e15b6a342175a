/*
 * Reads the region table and the boundary chains, and converts both from pixel positions to
 * heliographic degrees. readRegionTable moves to its own table, but readChainCode reads wherever
 * the file stands, so the caller must move to the chain codes in between. regionContour then needs
 * the chain that belongs to the id in its row.
 */
#include "RegionContours.hpp"

#include "SolarWcs.hpp"
#include "Utilities.hpp"

namespace holetrace {

using namespace solarimage;

bool readRegionTable(FitsFile& map, RegionTable& table)
{
  map.moveTo("Regions")
      .readColumn("ID", table.id)
      .readColumn("COLOR", table.color)
      .readColumn("AREA_DEPROJECTED", table.areaDeprojected)
      .readColumn("XCENTER", table.xCenter)
      .readColumn("YCENTER", table.yCenter);
  const std::size_t n = table.id.size();
  // regionContour indexes the other columns by row without a bounds check and relies on these
  // equal lengths.
  return map.isGood() && table.color.size() == n && table.areaDeprojected.size() == n && table.xCenter.size() == n &&
         table.yCenter.size() == n;
}

std::string chainColumnName(char axis, unsigned id) { return std::string(1, axis) + toString(id, 7); }

bool readChainCode(FitsFile& map, unsigned id, std::vector<int>& xs, std::vector<int>& ys)
{
  map.readColumn(chainColumnName('X', id), xs).readColumn(chainColumnName('Y', id), ys);
  return map.isGood() && xs.size() == ys.size();
}

std::optional<RegionContour> regionContour(const AIAImage& aia, const RegionTable& table, std::size_t row,
                                           const std::vector<int>& xs, const std::vector<int>& ys)
{
  RegionContour contour;
  for (std::size_t j = 0; j < xs.size(); ++j) {
    // Padding must go before the conversion: as pixel (-1, -1) it could miss the Sun and discard
    // the whole region. A real point is never (0, 0), since positions start at 1.
    if (xs[j] == 0 && ys[j] == 0) continue;
    const HGS g = aia.pixelToHGS(RealPixLoc(double(xs[j]) - 1, double(ys[j]) - 1));
    if (g.isNull()) return std::nullopt;
    contour.points.emplace_back(g.longitude * kRadiansToDegrees, g.latitude * kRadiansToDegrees);
  }
  if (contour.points.size() < 3) return std::nullopt;
  const HGS centre = aia.pixelToHGS(RealPixLoc(table.xCenter[row] - 1, table.yCenter[row] - 1));
  if (centre.isNull()) return std::nullopt;
  // The label is the region's color, not its id; the id only selects the chain columns.
  contour.label = table.color[row];
  contour.areaMm2 = table.areaDeprojected[row];
  contour.longitude = centre.longitude * kRadiansToDegrees;
  contour.latitude = centre.latitude * kRadiansToDegrees;
  return contour;
}

}  // namespace holetrace
