/*
 * Checks how labelled pixels of small synthetic maps become regions, and how intensities become
 * statistics per region. Maps from makeMap() go through extractRegions(), whose list is then
 * passed with the map and an image of the same size to computeRegionStats(). Other tests feed
 * RegionIntensityStats pixel by pixel through add(), which needs no map. Expected values are
 * worked out by hand, except for a cross-check against numpy and scipy.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "ArgParser.hpp"
#include "FitsHeader.hpp"
#include "MapRegion.hpp"
#include "RegionStats.hpp"

using namespace solarimage;
using namespace holemask;
using console::ArgParser;

namespace {

// Starts with every pixel at 0, so a test's regions are just the pixels it sets afterwards. The
// default cdelt of 2 gives each pixel a projected area of 2 * 2 = 4.
ColorMap makeMap(unsigned w, unsigned h, double cx, double cy, double r, double cdelt = 2.0) {
  ColorMap map(w, h);
  map.fill(0);
  map.getWCS().setSunCenter(cx, cy);
  map.getWCS().setSunRadius(r);
  map.getWCS().setCDelt(cdelt, cdelt);
  map.getWCS().setDateObs("2026-11-24T01:02:03.500");
  return map;
}

// Ids and list order are independent: label 5 is met first, in row 1, and gets id 0, while label 2
// starts in row 3 and gets id 1. The list is sorted by label, so label 2 is still regions[0].
TEST(ExtractRegions, IdsFollowFirstAppearanceAndRowsFollowLabels) {
  ColorMap map = makeMap(8, 8, 4, 4, 100);
  map.pixel(5, 1) = 5;
  map.pixel(6, 1) = 5;
  map.pixel(1, 3) = 2;
  map.pixel(1, 4) = 2;
  map.pixel(2, 4) = 2;
  const RegionList regions = extractRegions(map);
  ASSERT_EQ(regions.size(), 2u);
  EXPECT_EQ(regions[0]->color, 2u);
  EXPECT_EQ(regions[0]->id, 1u);
  EXPECT_EQ(regions[1]->color, 5u);
  EXPECT_EQ(regions[1]->id, 0u);
  const MapRegion& g = *regions[0];
  EXPECT_EQ(g.numberPixels, 3u);
  EXPECT_EQ(g.first.x, 1u);
  EXPECT_EQ(g.first.y, 3u);
  EXPECT_EQ(g.boxMin.x, 1u);
  EXPECT_EQ(g.boxMin.y, 3u);
  EXPECT_EQ(g.boxMax.x, 2u);
  EXPECT_EQ(g.boxMax.y, 4u);
  // The centre is the mean pixel position: x = (1 + 1 + 2) / 3 and y = (3 + 4 + 4) / 3.
  EXPECT_DOUBLE_EQ(g.center().x, 4.0 / 3);
  EXPECT_DOUBLE_EQ(g.centerErrorY, std::abs(11.0 / 3 - 4));
  EXPECT_DOUBLE_EQ(g.areaProjected, 12.0);
  // The fraction of the second is dropped, and hekId() joins the same time, without separators, to
  // the region's id.
  EXPECT_EQ(g.dateObs(), "2026-11-24T01:02:03");
  EXPECT_EQ(g.hekId(), "20261124T010203_1");
}

TEST(ExtractRegions, AreaTermsOfCentreLimbAndBoundaryPixels) {
  const double r = 10;
  const double t = kSolarRadiusMm2 / (r * r);
  // One disk-centre pixel: exactly one disk-centre area.
  ColorMap one = makeMap(21, 21, 10, 10, r, 1.0);
  one.pixel(10, 10) = 2;
  RegionList a = extractRegions(one);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_DOUBLE_EQ(a[0]->areaDeprojected, t);

  // Beyond the limb the factor is capped at 16 and the uncertainty is not finite.
  ColorMap limb = makeMap(30, 30, 10, 10, r, 1.0);
  // The pixel lies about 21.2 pixels from the centre, more than twice the radius of 10.
  limb.pixel(25, 25) = 2;
  RegionList b = extractRegions(limb);
  EXPECT_DOUBLE_EQ(b[0]->areaDeprojected, 16 * t);
  EXPECT_FALSE(std::isfinite(b[0]->areaDeprojectedUncertainty));

  // A 3x3 block: its centre is its only inner pixel.
  ColorMap block = makeMap(21, 21, 10, 10, r, 1.5);
  for (unsigned y = 9; y <= 11; ++y)
    for (unsigned x = 9; x <= 11; ++x) block.pixel(x, y) = 2;
  RegionList c = extractRegions(block);
  const double A = 1.5 * 1.5;
  const double perPixel = 2 * A * (2 / r + kRadiusSigma);
  // All 9 pixels carry the per-pixel term, and the 8 on the boundary each add a whole pixel area,
  // 8 * 2.25 = 18.
  EXPECT_NEAR(c[0]->areaProjectedUncertainty, 9 * perPixel + 8 * A, 1e-12);
}

TEST(RegionStats, FourIntensities) {
  RegionIntensityStats s(0, 0);
  const double values[] = {4, 1, 3, 2};
  for (unsigned i = 0; i < 4; ++i) s.add(PixLoc(10 + i, 10), values[i], RealPixLoc(10, 10), false, 100);
  EXPECT_DOUBLE_EQ(s.mean(), 2.5);
  // Quantiles are taken from the sorted values 1, 2, 3, 4 without interpolation, so an even count
  // gives the lower middle value, 2 and not 2.5.
  EXPECT_DOUBLE_EQ(s.median(), 2);
  EXPECT_DOUBLE_EQ(s.lowerQuartile(), 1);
  EXPECT_DOUBLE_EQ(s.upperQuartile(), 3);
  // Population variance, divided by n: (2.25 + 0.25 + 0.25 + 2.25) / 4 = 1.25. numpy's var() uses
  // the same divisor by default.
  EXPECT_DOUBLE_EQ(s.variance(), 1.25);
  EXPECT_DOUBLE_EQ(s.minIntensity, 1);
  EXPECT_DOUBLE_EQ(s.maxIntensity, 4);
  // The reference values come from numpy/scipy when they are on the machine.
  FILE* p = ::popen(
      "/usr/bin/python3 -c \"import numpy as n, scipy.stats as s; a=n.array([4.,1,3,2]); "
      "print(repr(n.var(a)), repr(s.skew(a)), repr(s.kurtosis(a)))\" 2>/dev/null",
      "r");
  char line[256] = {0};
  const bool have = p && std::fgets(line, sizeof line, p) != nullptr;
  if (p) ::pclose(p);
  // The skip leaves out only the comparison with the reference values; the fixed expectations
  // above have already run.
  if (!have) GTEST_SKIP() << "numpy/scipy not available";
  double var = 0, skew = 0, kurt = 0;
  ASSERT_EQ(std::sscanf(line, "%lf %lf %lf", &var, &skew, &kurt), 3) << line;
  EXPECT_NEAR(s.variance(), var, 1e-12);
  EXPECT_NEAR(s.skewness(), skew, 1e-12);
  // scipy returns excess kurtosis by default, so a normal distribution would give 0 here, not 3.
  EXPECT_NEAR(s.kurtosis(), kurt, 1e-12);
}

TEST(RegionStats, DegenerateRegions) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  RegionIntensityStats allNaN(0, 0);
  allNaN.add(PixLoc(1, 1), nan, RealPixLoc(5, 5), false, 100);
  allNaN.add(PixLoc(3, 1), std::numeric_limits<double>::infinity(), RealPixLoc(5, 5), false, 100);
  EXPECT_EQ(allNaN.numberGoodPixels, 0u);
  EXPECT_TRUE(allNaN.clipped);
  EXPECT_TRUE(std::isnan(allNaN.mean()));
  EXPECT_TRUE(std::isnan(allNaN.median()));
  EXPECT_TRUE(std::isnan(allNaN.variance()));
  EXPECT_EQ(allNaN.totalIntensity, 0);
  // With no usable intensity to weight by, the barycenter falls back to the plain mean position,
  // (1 + 3) / 2 = 2.
  EXPECT_DOUBLE_EQ(allNaN.barycenter().x, 2);
  EXPECT_DOUBLE_EQ(allNaN.barycenter().y, 1);

  RegionIntensityStats flat(0, 0);
  for (unsigned i = 0; i < 3; ++i) flat.add(PixLoc(i, 0), 7, RealPixLoc(5, 5), false, 100);
  EXPECT_EQ(flat.variance(), 0);
  // Skewness and kurtosis divide by a power of the variance, which is 0 for equal values, so they
  // are undefined.
  EXPECT_TRUE(std::isnan(flat.skewness()));
  EXPECT_TRUE(std::isnan(flat.kurtosis()));

  RegionIntensityStats negative(0, 0);
  negative.add(PixLoc(0, 0), -1, RealPixLoc(5, 5), false, 100);
  negative.add(PixLoc(2, 0), -3, RealPixLoc(5, 5), false, 100);
  // Weighting by the negative intensities would give (0 * -1 + 2 * -3) / -4 = 1.5; the expected 1
  // is the unweighted mean.
  EXPECT_DOUBLE_EQ(negative.barycenter().x, 1);

  // Near the limb: counted, clipped, no deprojected area.
  const double r = 1000;
  RegionIntensityStats limb(0, 0);
  limb.add(PixLoc(999, 0), 1, RealPixLoc(0, 0), false, r);
  EXPECT_TRUE(limb.clipped);
  EXPECT_EQ(limb.numberPixels, 1u);
  EXPECT_DOUBLE_EQ(limb.rawArea, kSolarRadiusMm2 / (r * r));
  EXPECT_EQ(limb.areaAtDiskCenter, 0);
}

TEST(RegionStats, ImageOfAnotherSizeIsRefused) {
  ColorMap map = makeMap(8, 8, 4, 4, 100);
  map.pixel(7, 7) = 2;
  const RegionList regions = extractRegions(map);
  EUVImage small(4, 4);
  EXPECT_THROW(computeRegionStats(map, small, regions), std::invalid_argument);
  EUVImage same(8, 8);
  // Each pixel holds its own index, so the total shows which pixel was read: (7, 7) is 7 * 8 + 7 =
  // 63.
  for (unsigned i = 0; i < 64; ++i) same.pixel(std::size_t(i)) = i;
  const RegionStatsList stats = computeRegionStats(map, same, regions);
  ASSERT_EQ(stats.size(), 1u);
  EXPECT_DOUBLE_EQ(stats[0]->totalIntensity, 63);
}

TEST(HeaderOfParameter, StreamsItsTextOrRefuses) {
  ArgParser::Parameter withDefault(6u, "Cleaning factor in arcsec.");
  // A lone type character declares a parameter without a default, whereas 6u above supplies the
  // default that is streamed as "6".
  ArgParser::Parameter none('c', "No default.");
  FitsHeader h;
  h.set("CLEANING", withDefault, "Cleaning factor in arcsec");
  EXPECT_EQ(h.get("CLEANING"), "6");
  EXPECT_EQ(h.comment("CLEANING"), "Cleaning factor in arcsec");
  try {
    h.set("COLOR", none);
    FAIL() << "an unset parameter without default has no text";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Value is undefined");
  }
}

}  // namespace
