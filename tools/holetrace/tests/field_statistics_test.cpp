#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "FieldStatistics.hpp"
#include "FitsFile.hpp"
#include "fits_fixtures.hpp"

using namespace solarimage;
using namespace holetrace;

namespace {

using namespace fixtures;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(FieldFilter, BoundariesOfEveryTest) {
  using namespace fieldfilter;
  const struct {
    const char* what;
    bool passes;
  } rows[] = {
      {"limb ratio exactly 0.7225 (17 of 20 px)", withinLimbLimit(289, 20)},
      {"limb ratio just above 0.7225", !withinLimbLimit(289.001, 20)},
      {"disk centre", withinLimbLimit(0, 20)},
      {"x = 1 inside the border", insideInterpolationBorder(RealPixLoc(1, 5), 10, 10)},
      {"x just below 1", !insideInterpolationBorder(RealPixLoc(0.9999, 5), 10, 10)},
      {"x = W - 1 outside", !insideInterpolationBorder(RealPixLoc(9, 5), 10, 10)},
      {"x just below W - 1", insideInterpolationBorder(RealPixLoc(8.9999, 5), 10, 10)},
      {"y = 1 inside", insideInterpolationBorder(RealPixLoc(5, 1), 10, 10)},
      {"y = H - 1 outside", !insideInterpolationBorder(RealPixLoc(5, 9), 10, 10)},
      {"empty magnetogram has no inside", !insideInterpolationBorder(RealPixLoc(1, 1), 0, 0)},
      {"NaN position", !insideInterpolationBorder(RealPixLoc(kNaN, 5), 10, 10)},
      {"|B| = 5000", acceptableField(5000)},
      {"B = -5000", acceptableField(-5000)},
      {"|B| just above 5000", !acceptableField(5000.0001)},
      {"NaN field", !acceptableField(kNaN)},
      {"infinite field (null pixel)", !acceptableField(kInf)},
      {"mu = 0.5 passes", acceptableGeometry(cosHeliocentricAngle(300, 20), 1)},
      {"mu just below 0.5", !acceptableGeometry(cosHeliocentricAngle(300.01, 20), 1)},
      {"beyond the magnetogram's limb (NaN mu)", !acceptableGeometry(cosHeliocentricAngle(401, 20), 1)},
      {"zero area", !acceptableGeometry(1, 0)},
      {"negative area", !acceptableGeometry(1, -1)},
      {"NaN area", !acceptableGeometry(1, kNaN)},
  };
  for (const auto& row : rows) EXPECT_TRUE(row.passes) << row.what;
  EXPECT_EQ(cosHeliocentricAngle(300, 20), 0.5);
}

// AIA image, magnetogram and label map read through the library from raw CFITSIO files.
struct Scene {
  Geometry aiaGeometry;
  Geometry hmiGeometry;
  std::function<float(unsigned, unsigned)> field = [](unsigned, unsigned) { return 100.0f; };
  std::function<int(unsigned, unsigned)> labels = [](unsigned, unsigned) { return 0; };

  FieldStatsByLabel measure() {
    TempFolder dir;
    const Geometry& a = aiaGeometry;
    const Geometry& h = hmiGeometry;
    RawWriter(dir.file("aia.fits")).floatImage(a.width, a.height, pixels<float>(a.width, a.height, [](unsigned, unsigned) { return 1.0f; }), aiaKeys(a));
    RawWriter(dir.file("hmi.fits")).floatImage(h.width, h.height, pixels<float>(h.width, h.height, field), hmiKeys(h));
    RawWriter(dir.file("map.fits")).labelImage(a.width, a.height, pixels<int>(a.width, a.height, labels), mapKeys(a));
    AIAImage aia;
    HMIImage hmi;
    ColorMap map;
    FitsFile fa(dir.file("aia.fits"));
    FitsFile fh(dir.file("hmi.fits"));
    FitsFile fm(dir.file("map.fits"));
    aia.readFits(fa);
    hmi.readFits(fh);
    map.readFits(fm);
    EXPECT_TRUE(fa.isGood() && fh.isGood() && fm.isGood());
    return measureFieldStatistics(aia, hmi, map);
  }
};

double distance(unsigned x, unsigned y, const Geometry& g) { return std::hypot(x - g.centreX, y - g.centreY); }

TEST(FieldStatistics, UniformFieldOnTheSameGridCountsEveryInnerPixel) {
  Scene scene;
  // Label 2: a disc of 5 px at the centre; label 3 a block left of it.
  scene.labels = [&](unsigned x, unsigned y) {
    if (distance(x, y, scene.aiaGeometry) <= 5) return 2;
    if (x >= 18 && x < 22 && y >= 30 && y < 34) return 3;
    return 0;
  };
  const auto stats = scene.measure();
  ASSERT_EQ(stats.size(), 2u);
  const LabelFieldStats& s = stats.at(2);
  EXPECT_EQ(s.label, 2u);
  EXPECT_EQ(s.pixels, 81u);
  EXPECT_EQ(s.usable, 81u);
  EXPECT_EQ(s.limbExcluded, 0u);
  EXPECT_NEAR(meanLOS(s), 100, 1e-9);
  EXPECT_NEAR(fluxImbalanceLOS(s), 1, 1e-12);
  EXPECT_NEAR(fluxImbalanceRadialAreaWeighted(s), 1, 1e-12);
  EXPECT_EQ(stats.at(3).usable, 16u);
  EXPECT_EQ(stats.begin()->first, 2u);  // ascending by label
}

TEST(FieldStatistics, LimbAndOffDiskPixelsAreCountedApart) {
  Scene scene;
  // Label 4 on the row through the centre from x = 32 to 63: inside 0.85 R
  // (x <= 48), the rim up to the limb (x 50, 51), and off the disk (x >= 53).
  // x = 49 (exactly 0.85 R, the filter table's row) and x = 52 (on the limb)
  // are left out, as the radius read back from the header is not exact.
  scene.labels = [](unsigned x, unsigned y) { return (y == 32 && x >= 32 && x != 49 && x != 52) ? 4 : 0; };
  const auto stats = scene.measure();
  const LabelFieldStats& s = stats.at(4);
  EXPECT_EQ(s.pixels, 30u);
  EXPECT_EQ(s.usable, 17u);
  EXPECT_EQ(s.limbExcluded, 2u);
  EXPECT_EQ(s.pixels - s.usable - s.limbExcluded, 11u);
}

TEST(FieldStatistics, FieldTestsRejectNaNAndStrongFields) {
  Scene scene;
  scene.labels = [](unsigned x, unsigned y) {
    if (y < 28 || y > 36) return 0;
    if (x >= 24 && x < 28) return 2;
    if (x >= 30 && x < 34) return 3;
    if (x >= 36 && x < 40) return 5;
    return 0;
  };
  // Wide bands so that interpolation at each labelled pixel sees one value only.
  scene.field = [](unsigned x, unsigned) -> float {
    if (x < 29) return 4999.5f;
    if (x < 35) return 5000.5f;
    return std::numeric_limits<float>::quiet_NaN();
  };
  const auto stats = scene.measure();
  EXPECT_EQ(stats.at(2).usable, stats.at(2).pixels);
  EXPECT_NEAR(meanLOS(stats.at(2)), 4999.5, 1e-6);
  EXPECT_EQ(stats.at(3).usable, 0u);
  EXPECT_EQ(stats.at(5).usable, 0u);
  EXPECT_EQ(stats.at(5).limbExcluded, 0u);
  EXPECT_TRUE(std::isnan(meanLOS(stats.at(5))));
}

TEST(FieldStatistics, PixelsAreMovedToTheMagnetogramsGrid) {
  Scene scene;
  // Magnetogram on another grid: twice the size, another centre, 40 px radius;
  // the field is the column index, so the mean field is the mean magnetogram x.
  scene.hmiGeometry.width = 130;
  scene.hmiGeometry.height = 120;
  scene.hmiGeometry.centreX = 70;
  scene.hmiGeometry.centreY = 55;
  scene.hmiGeometry.radiusPixels = 40;
  scene.field = [](unsigned x, unsigned) { return float(x); };
  scene.labels = [](unsigned x, unsigned y) { return (x >= 38 && x <= 40 && y >= 31 && y <= 33) ? 2 : 0; };
  const auto stats = scene.measure();
  // AIA x 39 is 7 px west of the centre: 14 px in the magnetogram.
  EXPECT_EQ(stats.at(2).usable, 9u);
  EXPECT_NEAR(meanLOS(stats.at(2)), 70 + 14, 0.01);
}

TEST(FieldStatistics, OneDayGapTurnsThePointsWest) {
  Scene scene;
  scene.hmiGeometry.date = "2024-05-02T12:00:00.000";
  scene.field = [](unsigned x, unsigned) { return float(x); };
  scene.labels = [](unsigned x, unsigned y) { return (x == 32 && y == 32) ? 2 : 0; };
  const auto stats = scene.measure();
  // At latitude 0 the Sun turns 14.71 degrees a day; seen from 1 AU the point
  // moves by very nearly R sin(14.71 deg) pixels.
  const double expected = 32 + 20 * std::sin(14.71 * M_PI / 180);
  EXPECT_EQ(stats.at(2).usable, 1u);
  EXPECT_NEAR(meanLOS(stats.at(2)), expected, 0.05);
}

TEST(FieldStatistics, MuIsTakenWhereThePointLiesInTheMagnetogram) {
  Scene scene;
  scene.hmiGeometry.date = "2024-05-02T12:00:00.000";
  // Both pixels lie at 0.8 radius in the AIA image (mu 0.6 there). A day later
  // the western one has turned to about 68 degrees from the centre (mu 0.38
  // in the magnetogram) and fails; the eastern one has come nearer (mu 0.78).
  scene.labels = [](unsigned x, unsigned y) {
    if (y != 32) return 0;
    if (x == 48) return 2;
    if (x == 16) return 3;
    return 0;
  };
  const auto stats = scene.measure();
  EXPECT_EQ(stats.at(2).pixels, 1u);
  EXPECT_EQ(stats.at(2).limbExcluded, 0u);
  EXPECT_EQ(stats.at(2).usable, 0u);
  EXPECT_EQ(stats.at(3).usable, 1u);
}

TEST(FieldStatistics, MagnetogramBorderLimitsTheUsablePixels) {
  Scene scene;
  // A cropped magnetogram whose grid is shifted by half a pixel: AIA x maps to
  // x - 0.5, and the last usable position is below W - 1 = 33.
  scene.hmiGeometry.width = 34;
  scene.hmiGeometry.centreX = 31.5;
  scene.labels = [](unsigned x, unsigned y) { return (y == 32 && x >= 28 && x <= 40) ? 2 : 0; };
  const auto stats = scene.measure();
  EXPECT_EQ(stats.at(2).pixels, 13u);
  EXPECT_EQ(stats.at(2).usable, 6u);  // x 28..33
}

}  // namespace
