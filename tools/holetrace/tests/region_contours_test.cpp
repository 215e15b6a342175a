/*
 * Checks how one row of a region table and its two chain columns become a contour in heliographic
 * degrees, and which inputs give no contour. The fixture writes a synthetic image, reads it back
 * and fills a one-row table, so vertices can be compared with the image's own pixelToHGS. Column
 * naming is tested without the fixture.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "FitsFile.hpp"
#include "RegionContours.hpp"
#include "fits_fixtures.hpp"

using namespace solarimage;
using namespace holetrace;

namespace {

using namespace fixtures;

// An AIA image read through the library, big enough that pixel (0, 0) is on the disk.
class RegionContourTest : public ::testing::Test {
protected:
  void SetUp() override {
    // With the centre at 0-based (32, 32), pixel (0, 0) is about 45.3 pixels away, inside this
    // radius.
    geometry.radiusPixels = 60;
    RawWriter(dir.file("aia.fits"))
        .floatImage(geometry.width, geometry.height,
                    pixels<float>(geometry.width, geometry.height, [](unsigned, unsigned) { return 1.0f; }),
                    aiaKeys(geometry));
    FitsFile file(dir.file("aia.fits"));
    aia.readFits(file);
    // A failed read shows only in the status; a fatal failure here keeps the test body from
    // running.
    ASSERT_TRUE(file.isGood());
    table.id = {12};
    table.color = {7};
    table.areaDeprojected = {321.5};
    table.xCenter = {33};  // the disk centre, 1-based
    table.yCenter = {33};
  }
  std::pair<double, double> degrees(double x, double y) const {
    const HGS g = aia.pixelToHGS(RealPixLoc(x, y));
    return {g.longitude * 57.29577951308232, g.latitude * 57.29577951308232};
  }

  TempFolder dir;
  Geometry geometry;
  AIAImage aia;
  RegionTable table;
};

TEST_F(RegionContourTest, PointsAreOneBasedAndPaddingIsSkippedAnywhere) {
  // Zero pairs sit in the middle as well as at the end; six entries must leave three points.
  const std::vector<int> xs = {1, 0, 40, 40, 0, 0};
  const std::vector<int> ys = {1, 0, 33, 40, 0, 0};
  const auto c = regionContour(aia, table, 0, xs, ys);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->label, 7u);
  EXPECT_EQ(c->areaMm2, 321.5);
  ASSERT_EQ(c->points.size(), 3u);
  EXPECT_EQ(c->points[0], degrees(0, 0));  // stored (1, 1) is pixel (0, 0)
  EXPECT_EQ(c->points[1], degrees(39, 32));
  EXPECT_EQ(c->points[2], degrees(39, 39));
  // The stored centre (33, 33) is the disk centre, so it is at 0, 0.
  EXPECT_NEAR(c->longitude, 0, 1e-12);
  EXPECT_NEAR(c->latitude, 0, 1e-12);
  EXPECT_GT(c->points[1].first, 0);  // west is positive
  EXPECT_NEAR(c->points[1].second, 0, 1e-12);
}

TEST_F(RegionContourTest, RejectedContours) {
  // One bad vertex rejects the whole contour: 200 is pixel 199, 167 from the centre, although
  // three valid points would remain.
  const struct {
    const char* what;
    std::vector<int> xs, ys;
    double centreX;
  } rows[] = {
      {"two valid points", {30, 31, 0}, {30, 30, 0}, 33},
      {"a point off the disk", {30, 31, 200, 32}, {30, 30, 30, 30}, 33},
      {"only padding", {0, 0}, {0, 0}, 33},
      {"an empty chain", {}, {}, 33},
      {"centre off the disk", {30, 31, 32}, {30, 30, 31}, 500},
  };
  for (const auto& row : rows) {
    table.xCenter = {row.centreX};
    EXPECT_FALSE(regionContour(aia, table, 0, row.xs, row.ys)) << row.what;
  }
}

TEST(ChainColumnName, SevenDigitsAtLeast) {
  // Seven is a minimum width: 12 gains five zeros, nine digits stay whole.
  EXPECT_EQ(chainColumnName('X', 12), "X0000012");
  EXPECT_EQ(chainColumnName('Y', 0), "Y0000000");
  EXPECT_EQ(chainColumnName('X', 123456789), "X123456789");
}

}  // namespace
