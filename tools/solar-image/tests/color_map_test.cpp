// Label map: flat and on-disk morphology, components, region removal,
// nearest-label interpolation and header fields.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <sstream>

#include "ColorMap.hpp"
#include "FitsFile.hpp"
#include "solar_fixtures.hpp"
#include "SolarImageError.hpp"

using namespace solarimage;

namespace {

struct OpenMap : ColorMap {
  using ColorMap::ColorMap;
  using ColorMap::header;
};

ColorMap fromRows(const std::vector<std::string>& rows) {
  ColorMap map(rows[0].size(), rows.size());
  for (unsigned y = 0; y < rows.size(); ++y)
    for (unsigned x = 0; x < rows[y].size(); ++x) map.pixel(x, y) = unsigned(rows[y][x] - '0');
  return map;
}

std::vector<std::string> toRows(const ColorMap& map) {
  std::vector<std::string> rows(map.height());
  for (unsigned y = 0; y < map.height(); ++y)
    for (unsigned x = 0; x < map.width(); ++x) rows[y] += char('0' + map.pixel(x, y));
  return rows;
}

void setDisk(ColorMap& map, double cx, double cy, double r) {
  SolarWcs& w = map.getWCS();
  w.setSunCenter(cx, cy);
  w.setSunRadius(r);
  w.setCDelt(2.4, 2.4);
  w.setCrota2(0);
  w.setB0(0);
  w.setHglnObs(0);
  // The distance at which the solar radius spans r pixels of 2.4".
  w.setDsunObs(695.508 / std::sin(r * 2.4 / 206264.80624709636));
}

struct Golden {
  std::map<std::string, std::vector<std::vector<unsigned>>> grids;
};

Golden readGolden() {
  Golden g;
  std::string tag;
  for (const std::string& line : fixtures::readLines(fixtures::dataDir() / "colormap-golden.txt")) {
    if (line.empty() || line[0] == '#') continue;
    if (std::isalpha(static_cast<unsigned char>(line[0]))) {
      tag = line;
      continue;
    }
    std::istringstream in(line);
    std::vector<unsigned> row;
    for (unsigned v; in >> v;) row.push_back(v);
    g.grids[tag].push_back(row);
  }
  return g;
}

ColorMap fromGrid(const std::vector<std::vector<unsigned>>& grid) {
  ColorMap map(grid[0].size(), grid.size());
  for (unsigned y = 0; y < grid.size(); ++y)
    for (unsigned x = 0; x < grid[y].size(); ++x) map.pixel(x, y) = grid[y][x];
  return map;
}

}  // namespace

TEST(ColorMap, ConnectedComponentsInRasterOrder) {
  ColorMap map = fromRows({
      "1100000",
      "1100011",
      "0001000",
      "0000100",  // touches the 1 above only diagonally
      "0000001",  // ends at the right border ...
      "1000000",  // ... and continues at the left border of the next row
  });
  EXPECT_EQ(map.colorizeConnectedComponents(1), 5u);
  EXPECT_EQ(toRows(map), (std::vector<std::string>{
                             "2200000",
                             "2200033",
                             "0004000",
                             "0000500",
                             "0000006",
                             "6000000",
                         }));
  ColorMap none = fromRows({"000", "020"});
  EXPECT_EQ(none.colorizeConnectedComponents(1), 0u);
  EXPECT_EQ(none.propagateColor(2, 4), 0u);  // same colour: nothing to do, no endless loop
}

TEST(ColorMap, FlatMorphologyEdgeCases) {
  ColorMap block(9, 9);
  for (unsigned i = 0; i < block.numberPixels(); ++i) block.pixel(std::size_t(i)) = 0;
  for (unsigned y = 2; y < 7; ++y)
    for (unsigned x = 2; x < 7; ++x) block.pixel(x, y) = 1;
  ColorMap small = block;
  small.erode(0.5, 0);
  EXPECT_EQ(toRows(small), toRows(block));
  small.dilate(0.5, 0);  // still paints the qualifying centres themselves
  EXPECT_EQ(small.pixel(2u, 2u), 0u);
  EXPECT_EQ(small.pixel(3u, 3u), 1u);
  ColorMap d = block;
  d.dilate(1, 0);  // the outer ring and, through the disc, one more ring
  EXPECT_EQ(d.pixel(4u, 4u), 1u);
  EXPECT_EQ(d.pixel(3u, 4u), 0u);
  EXPECT_EQ(d.pixel(3u, 3u), 0u);
  unsigned ones = 0;
  for (unsigned i = 0; i < d.numberPixels(); ++i) ones += d.pixel(std::size_t(i)) == 1;
  EXPECT_EQ(ones, 1u);
}

// Growing either colour agrees with scipy's binary dilation of the border pixels.
TEST(ColorMap, MorphologyAndComponentsAgreeWithScipy) {
  const Golden golden = readGolden();
  for (int seed : {3, 11, 29}) {
    const ColorMap source = fromGrid(golden.grids.at("map " + std::to_string(seed)));
    for (const char* r : {"1.0", "2.5", "4.0"}) {
      SCOPED_TRACE(std::to_string(seed) + " radius " + r);
      ColorMap grown0 = source;
      grown0.dilate(std::stod(r), 0);
      EXPECT_EQ(toRows(grown0), toRows(fromGrid(golden.grids.at("grow0 " + std::to_string(seed) + " " + r))));
      ColorMap grown1 = source;
      grown1.erode(std::stod(r), 0);
      EXPECT_EQ(toRows(grown1), toRows(fromGrid(golden.grids.at("grow1 " + std::to_string(seed) + " " + r))));
    }
    // Same partition as scipy's labels (both number in raster order of the first pixel).
    ColorMap labels = source;
    const std::string prefix = "labels " + std::to_string(seed) + " ";
    auto it = golden.grids.lower_bound(prefix);
    ASSERT_NE(it, golden.grids.end());
    const unsigned count = std::stoul(it->first.substr(prefix.size()));
    EXPECT_EQ(labels.colorizeConnectedComponents(1), count);
    const ColorMap reference = fromGrid(it->second);
    for (unsigned i = 0; i < labels.numberPixels(); ++i) {
      const unsigned ours = labels.pixel(std::size_t(i));
      const unsigned theirs = reference.pixel(std::size_t(i));
      ASSERT_EQ(ours == 0 ? 0 : ours - 1, theirs) << "pixel " << i;
    }
  }
}

TEST(ColorMap, SmallRegionRemoval) {
  OpenMap map(20, 20);
  setDisk(map, 9.5, 9.5, 8);
  for (unsigned i = 0; i < map.numberPixels(); ++i) map.pixel(std::size_t(i)) = 0;
  for (unsigned x = 2; x < 6; ++x) map.pixel(x, 9u) = 3;   // 4 pixels
  for (unsigned x = 2; x < 8; ++x) map.pixel(x, 12u) = 4;  // 6 pixels
  map.removeSmallRegionsRawArea(6 * 2.4 * 2.4);            // equal to region 4's area: kept
  EXPECT_EQ(map.pixel(2u, 9u), 0u);
  EXPECT_EQ(map.pixel(2u, 12u), 4u);

  // Deprojected area: a region reaching past the limb has a NaN area and stays.
  OpenMap disk(20, 20);
  setDisk(disk, 9.5, 9.5, 8);
  for (unsigned i = 0; i < disk.numberPixels(); ++i) disk.pixel(std::size_t(i)) = 0;
  disk.pixel(9u, 9u) = 5;
  disk.pixel(10u, 9u) = 5;       // two central pixels: about 2 disk-centre pixels
  disk.pixel(0u, 0u) = 6;        // off the disk
  disk.pixel(2u, 9u) = 7;        // one pixel near the limb stands for about 2.9 centre pixels
  disk.removeSmallRegions(2.5);
  EXPECT_EQ(disk.pixel(9u, 9u), 0u);
  EXPECT_EQ(disk.pixel(0u, 0u), 6u);
  EXPECT_EQ(disk.pixel(2u, 9u), 7u);
  disk.pixel(9u, 9u) = 5;
  disk.pixel(10u, 9u) = 5;
  disk.removeSmallRegions(1.5);
  EXPECT_EQ(disk.pixel(9u, 9u), 5u);
}

TEST(ColorMap, InterpolationTakesTheHeaviestLabel) {
  ColorMap a = fromRows({"55", "79"});
  EXPECT_EQ(a.interpolate(0.5f, 0.5f), 5u);
  ColorMap b = fromRows({"57", "93"});
  EXPECT_EQ(b.interpolate(0.5f, 0.5f), 5u);  // all weights equal: the first
  EXPECT_EQ(b.interpolate(0.9f, 0.2f), 7u);
  EXPECT_EQ(b.interpolate(-3.0f, 0.9f), 9u);
  EXPECT_EQ(b.interpolate(RealPixLoc(0.9, 0.95)), 3u);  // through the coordinate overload
}

TEST(ColorMap, HeaderFieldsRoundTrip) {
  fixtures::TempFolder dir;
  OpenMap map(16, 16);
  for (unsigned i = 0; i < map.numberPixels(); ++i) map.pixel(std::size_t(i)) = i % 3;
  SolarWcs& w = map.getWCS();
  w.setSunCenter(7.25, 8.5);
  w.setCDelt(2.4, 2.5);
  w.setCD(2.39, -0.1, 0.1, 2.49);
  w.setB0(-6.75);
  w.setHglnObs(0.5);
  w.setCrlnObs(123.25);
  w.setDsunObs(147100.125);
  w.setSunRadius(6.125);
  w.setSunRadiusMm(696);
  w.setDateObs("2014-03-05T12:00:00");
  ASSERT_TRUE(map.writeFitsFile(dir.file("map.fits")));

  OpenMap back;
  FitsFile file(dir.file("map.fits"));
  back.readFits(file);
  ASSERT_TRUE(file.isGood());
  EXPECT_EQ(back.pixel(5u, 0u), 2u);
  const SolarWcs& b = back.getWCS();
  EXPECT_DOUBLE_EQ(b.sunCenter.x, 7.25);
  EXPECT_DOUBLE_EQ(b.sunCenter.y, 8.5);
  EXPECT_DOUBLE_EQ(b.cdelt2, 2.5);
  EXPECT_DOUBLE_EQ(b.cd12, -0.1);
  EXPECT_NEAR(b.b0 * kRadiansToDegrees, -6.75, 1e-12);
  EXPECT_NEAR(b.hglnObs * kRadiansToDegrees, 0.5, 1e-12);
  EXPECT_NEAR(b.crlnObs * kRadiansToDegrees, 123.25, 1e-12);
  EXPECT_NEAR(b.dsunObs, 147100.125, 1e-9);
  EXPECT_NEAR(b.sunRadius, 6.125, 1e-12);
  EXPECT_DOUBLE_EQ(b.sunRadiusMm, 696);
  EXPECT_EQ(back.header.comment("RSUN_OBS"), "[arcsec]");
  EXPECT_EQ(back.header.comment("DSUN_OBS"), "[m]");
}

TEST(ColorMapRefusals, HeaderWithoutRadiusIsRefused) {
  EXPECT_THAT(
      [] {
        OpenMap map(4, 4);
        map.header.set("CRPIX1", 2.0);
        map.header.set("CRPIX2", 2.0);
        map.loadHeaderFields();
      },
      testing::ThrowsMessage<solarimage::SolarImageError>(testing::HasSubstr("Error: No sun radius found in header")));
}

TEST(ColorMap, OnDiskMorphologyForeshortensTowardTheLimb) {
  ColorMap map(201, 201);
  setDisk(map, 100, 100, 90);
  for (unsigned i = 0; i < map.numberPixels(); ++i) map.pixel(std::size_t(i)) = 0;
  // Two 21-pixel wide vertical bands: one at the centre, one near the west limb.
  for (unsigned y = 80; y <= 120; ++y) {
    for (unsigned x = 90; x <= 110; ++x) map.pixel(x, y) = 1;
    for (unsigned x = 160; x <= 180; ++x) map.pixel(x, y) = 2;
  }
  const double savedCos = map.getWCS().cosB0;
  map.dilateOnDisk(4, 0);
  EXPECT_EQ(map.getWCS().cosB0, savedCos);  // B0 is restored
  auto width = [&map](unsigned y, unsigned from, unsigned to, unsigned label) {
    unsigned n = 0;
    for (unsigned x = from; x <= to; ++x) n += map.pixel(x, y) == label;
    return n;
  };
  const unsigned centre = width(100, 85, 115, 1);
  const unsigned limb = width(100, 150, 190, 2);
  EXPECT_NEAR(centre, 21 - 2 * 4, 2);
  EXPECT_GT(limb, centre);  // the disc shrinks in x toward the limb
  EXPECT_LT(limb, 21u);
}

// Real EIT files carry a disk far larger than the image: centres and their
// neighbourhoods must stay inside the map (ASan watches the writes).
TEST(ColorMap, OnDiskMorphologyWithADiskLargerThanTheImage) {
  ColorMap map(128, 128);
  setDisk(map, 63.5, 63.5, 372.27);
  for (unsigned y = 0; y < 128; ++y)
    for (unsigned x = 0; x < 128; ++x) map.pixel(x, y) = (x / 16 + y / 16) % 2;
  ColorMap eroded = map;
  eroded.erodeOnDisk(3, 0);
  ColorMap dilated = map;
  dilated.dilateOnDisk(3, 0);
  unsigned grown = 0, shrunk = 0;
  for (unsigned i = 0; i < map.numberPixels(); ++i) {
    grown += eroded.pixel(std::size_t(i)) == 1 && map.pixel(std::size_t(i)) == 0;
    shrunk += dilated.pixel(std::size_t(i)) == 0 && map.pixel(std::size_t(i)) == 1;
  }
  EXPECT_GT(grown, 0u);
  EXPECT_GT(shrunk, 0u);

  // A structuring element wider than the Sun has rows that miss the disk: they are skipped.
  ColorMap tiny(64, 64);
  setDisk(tiny, 31.5, 31.5, 5);
  for (unsigned y = 0; y < 64; ++y)
    for (unsigned x = 0; x < 64; ++x) tiny.pixel(x, y) = x < 32;
  tiny.dilateOnDisk(12, 0);
  tiny.erodeOnDisk(12, 0);
  // An element that lies wholly beyond the limb meets the Sun nowhere, however
  // large (the radius would otherwise set the element's size and run time).
  for (double radius : {8.0, 12.0, 40.0, 1e9, 1e300, std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(radius);
    for (bool dilate : {false, true}) {
      ColorMap wide(64, 64);
      setDisk(wide, 31.5, 31.5, 5);
      for (unsigned y = 0; y < 64; ++y)
        for (unsigned x = 0; x < 64; ++x) wide.pixel(x, y) = (x / 3 + y / 5) % 2;
      const ColorMap before = wide;
      if (dilate)
        wide.dilateOnDisk(radius, 0);
      else
        wide.erodeOnDisk(radius, 0);
      EXPECT_EQ(toRows(wide), toRows(before));
      EXPECT_EQ(wide.getWCS().cosB0, before.getWCS().cosB0);
    }
  }
  // An image without a known distance has no on-disk neighbourhoods at all.
  ColorMap unknown(32, 32);
  for (unsigned i = 0; i < unknown.numberPixels(); ++i) unknown.pixel(std::size_t(i)) = i % 2;
  const ColorMap before = unknown;
  unknown.dilateOnDisk(2, 0);
  EXPECT_EQ(toRows(unknown), toRows(before));
}
