/*
 * Measures the labelled regions of a map and writes them as table rows. extractRegions makes one
 * raster pass in which each region gathers its pixel count, coordinate sums, box and areas; the
 * centre and the date texts are derived from these when asked for. writeRegionTable turns the list
 * into parallel columns. chainCode needs just a region's colour and box, so it can trace on
 * another map that uses the same labels.
 */
#include "MapRegion.hpp"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>

#include "ChainCode.hpp"
#include "FitsFile.hpp"

namespace holemask {

using namespace solarimage;

namespace {

// gmtime_r fills the caller's struct instead of a shared static one, and the result does not
// depend on the local time zone.
std::tm utc(std::time_t t) {
  std::tm parts{};
  gmtime_r(&t, &parts);
  return parts;
}

// Pads 7 to "07"; the width is a minimum, so a longer number is not cut.
std::string two(int v) {
  std::ostringstream out;
  out << std::setw(2) << std::setfill('0') << v;
  return out.str();
}

std::string four(int v) {
  std::ostringstream out;
  out << std::setw(4) << std::setfill('0') << v;
  return out.str();
}

}  // namespace

// tm_year counts from 1900 and tm_mon from 0, so 111 and 1 are written as "2011-02".
std::string isoDateText(std::time_t t) {
  const std::tm p = utc(t);
  return four(p.tm_year + 1900) + "-" + two(p.tm_mon + 1) + "-" + two(p.tm_mday) + "T" + two(p.tm_hour) + ":" +
         two(p.tm_min) + ":" + two(p.tm_sec);
}

std::string compactDateText(std::time_t t) {
  const std::tm p = utc(t);
  return four(p.tm_year + 1900) + two(p.tm_mon + 1) + two(p.tm_mday) + "T" + two(p.tm_hour) + two(p.tm_min) +
         two(p.tm_sec);
}

bool isBoundaryPixel(const ColorMap& map, unsigned x, unsigned y) {
  const unsigned v = map.pixel(x, y);
  // The edge test must come before the neighbours are read: at x = 0 the unsigned x - 1 would wrap
  // round to 4294967295.
  if (x == 0 || y == 0 || x + 1 >= map.width() || y + 1 >= map.height()) return true;
  return map.pixel(x - 1, y) != v || map.pixel(x + 1, y) != v || map.pixel(x, y - 1) != v || map.pixel(x, y + 1) != v;
}

MapRegion::MapRegion(std::uint32_t id_, std::time_t time, std::uint32_t color_)
    : id(id_), observationTime(time), color(color_), firstObservationTime(time) {}

// Region 7 observed at 04:05:06 on 3 February 2011 gets "20110203T040506_7".
std::string MapRegion::hekId() const { return compactDateText(observationTime) + "_" + std::to_string(id); }

RealPixLoc MapRegion::center() const {
  // An empty region returns its starting sum, (0, 0), instead of dividing by zero.
  if (numberPixels == 0) return sum;
  return RealPixLoc(sum.x / numberPixels, sum.y / numberPixels);
}

std::vector<PixLoc> MapRegion::chainCode(const ColorMap& map, unsigned minPoints, unsigned maxPoints,
                                         double maxDeviation) const {
  const BoundaryTrace trace = traceBoundary(map.data(), map.width(), map.height(), color, boxMin, boxMax);
  if (trace.points.empty()) {
    std::cerr << "Empty region, no chaincode" << std::endl;
    return {};
  }
  const double perPixel = std::sqrt(map.pixelArea());
  // Converts arcseconds to pixels: at 2.4 arcsec per pixel, 12 becomes 5. A scale that is zero or
  // NaN fails the test and leaves the value as it was given.
  const double deviation = perPixel > 0 ? maxDeviation / perPixel : maxDeviation;
  return simplifyChain(trace, minPoints, maxPoints, deviation);
}

RegionList extractRegions(const ColorMap& map) {
  const double cx = map.sunCenter().x;
  const double cy = map.sunCenter().y;
  const double r = map.sunRadius();
  const double a = map.cdelt1() * map.cdelt2();
  // The solar surface covered by one pixel at disk centre, in square megametres: with a radius of
  // 1000 pixels, 483731.378 / 1000000 is about 0.484.
  const double pixelMm2 = kSolarRadiusMm2 / (r * r);
  const std::time_t time = static_cast<std::time_t>(map.observationTime());
  const unsigned null = map.nullvalue();

  // The ordered map fixes the order of the result, while ids are given out as labels are first
  // met. If label 9 is met before label 4, it gets id 0 but is listed after label 4 with id 1.
  std::map<unsigned, std::unique_ptr<MapRegion>> byLabel;
  std::uint32_t nextId = 0;
  for (unsigned y = 0; y < map.height(); ++y) {
    for (unsigned x = 0; x < map.width(); ++x) {
      const unsigned label = map.pixel(x, y);
      if (label == null) continue;
      auto& slot = byLabel[label];
      if (!slot) slot = std::make_unique<MapRegion>(nextId++, time, label);
      MapRegion& g = *slot;
      const bool boundary = isBoundaryPixel(map, x, y);
      if (g.first.isNull() || y < g.first.y || (y == g.first.y && x < g.first.x)) g.first = PixLoc(x, y);
      // The first pixel has to set both corners: starting from the null marker, std::max would
      // hold boxMax at 4294967295.
      if (g.boxMin.isNull()) {
        g.boxMin = PixLoc(x, y);
        g.boxMax = PixLoc(x, y);
      } else {
        g.boxMin = PixLoc(std::min(g.boxMin.x, x), std::min(g.boxMin.y, y));
        g.boxMax = PixLoc(std::max(g.boxMax.x, x), std::max(g.boxMax.y, y));
      }
      ++g.numberPixels;
      g.sum.x += x;
      g.sum.y += y;
      // Overwritten at each pixel, so what remains is the distance of the finished centre from the
      // Sun's centre, in pixels along each axis.
      g.centerErrorX = std::abs(g.sum.x / g.numberPixels - cx);
      g.centerErrorY = std::abs(g.sum.y / g.numberPixels - cy);
      g.areaProjected += a;
      // With a radius of 1000 pixels an inner pixel adds about 0.0041 of its area; a boundary
      // pixel adds its whole area on top, since the outline may run anywhere through it.
      g.areaProjectedUncertainty += 2 * a * (2 / r + kRadiusSigma) + (boundary ? a : 0);
      const double dx = std::abs(x - cx);
      const double dy = std::abs(y - cy);
      // q is the squared depth of the surface point on a sphere of radius r, and r / sqrt(q)
      // undoes the foreshortening. For r = 1000 and a pixel 600 from the centre, q is 640000 and
      // the factor 1000 / 800 = 1.25. Near the limb the factor is held at 16, which also serves
      // pixels with q at or below 0.
      const double q = r * r - dx * dx - dy * dy;
      const double f = std::min(q > 0 ? r / std::sqrt(q) : kMaxDeprojection, kMaxDeprojection);
      g.areaDeprojected += f * pixelMm2;
      g.areaDeprojectedUncertainty += pixelMm2 / std::sqrt(q * q * q) *
                                          (dx + dy + q * 2 * kRadiusSigma + (q + r * r) * 2 / r) +
                                      (boundary ? f * pixelMm2 : 0);
    }
  }
  RegionList regions;
  regions.reserve(byLabel.size());
  for (auto& [label, region] : byLabel) regions.push_back(std::move(region));
  return regions;
}

// Each vector receives one entry per region in list order, so equal positions make up a row. A new
// column needs both its push in the loop and its writeColumn call.
void writeRegionTable(FitsFile& file, const RegionList& regions) {
  std::vector<unsigned> ids, colors, counts;
  std::vector<std::string> hekIds, dates, firstDates;
  std::vector<PixLoc> boxMin, boxMax, first;
  std::vector<RealPixLoc> centers;
  std::vector<double> errX, errY, area, areaU, deproj, deprojU;
  for (const auto& g : regions) {
    ids.push_back(g->id);
    colors.push_back(g->color);
    counts.push_back(g->numberPixels);
    hekIds.push_back(g->hekId());
    dates.push_back(g->dateObs());
    firstDates.push_back(g->firstDateObs());
    boxMin.push_back(g->boxMin);
    boxMax.push_back(g->boxMax);
    first.push_back(g->first);
    centers.push_back(g->center());
    // Turns the pixel distance into an error that is at least 1: a distance of 100 gives 100 *
    // 0.0167 + 1 = 2.67.
    errX.push_back(g->centerErrorX * kCenterErrorScale + 1);
    errY.push_back(g->centerErrorY * kCenterErrorScale + 1);
    area.push_back(g->areaProjected);
    areaU.push_back(g->areaProjectedUncertainty);
    deproj.push_back(g->areaDeprojected);
    deprojU.push_back(g->areaDeprojectedUncertainty);
  }
  file.writeColumn("ID", ids)
      .writeColumn("HEKID", hekIds)
      .writeColumn("COLOR", colors)
      .writeColumn("DATE_OBS", dates)
      .writeColumn("FIRST_DATE_OBS", firstDates)
      .writeColumn("BOXMIN", boxMin)
      .writeColumn("BOXMAX", boxMax)
      .writeColumn("FIRST", first)
      .writeColumn("NUMBER_PIXELS", counts)
      .writeColumn("CENTER", centers)
      .writeColumn("XCENTER_ERROR", errX)
      .writeColumn("YCENTER_ERROR", errY)
      .writeColumn("AREA_PROJECTED", area)
      .writeColumn("AREA_PROJECTED_UNCERTAINITY", areaU)
      .writeColumn("AREA_DEPROJECTED", deproj)
      .writeColumn("AREA_DEPROJECTED_UNCERTAINITY", deprojU);
}

}  // namespace holemask
