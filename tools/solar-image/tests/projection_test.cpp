// Map projections of label maps and registration of intensity images.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ColorMap.hpp"
#include "EUVImage.hpp"
#include "SunImage.hpp"

using namespace solarimage;

namespace {

constexpr double kPi = std::numbers::pi;

struct OpenImage : SunImage<double> {
  using SunImage<double>::SunImage;
  using SunImage<double>::header;
};

// Geometry of a 1 AU image: centre (cx, cy), radius r, cdelt, roll.
template <class Img>
void setGeometry(Img& image, double cx, double cy, double r, double cdelt, double roll) {
  SolarWcs& w = image.getWCS();
  w.setSunCenter(cx, cy);
  w.setSunRadius(r);
  w.setCDelt(cdelt, cdelt);
  w.setCrota2(roll);
  // With B0 and the observer's longitude at 0, the disk centre is at latitude 0 and longitude 0,
  // so a vertical split through it is the central meridian.
  w.setB0(0);
  w.setHglnObs(0);
  w.setDsunObs(149600);
}

// For size 128 the centre is at 63.5, between pixels, so column 63 gets 2 and column 64 gets 3.
// The labels fill the sky too: the image holds no 0, and a 0 in a projected map must come from the
// projection.
ColorMap halfAndHalf(unsigned size) {
  ColorMap disk(size, size);
  setGeometry(disk, size / 2.0 - 0.5, size / 2.0 - 0.5, size * 0.4, 2.4, 0);
  for (unsigned y = 0; y < size; ++y)
    for (unsigned x = 0; x < size; ++x) disk.pixel(x, y) = x < disk.sunCenter().x ? 2 : 3;
  return disk;
}

}  // namespace

TEST(Projection, EquirectangularKeepsTheTwoHalves) {
  const ColorMap disk = halfAndHalf(128);
  ColorMap map(128, 128);
  map.equirectangularProjection(disk, false);
  // The first and last rows are left out because they lie at the poles, where the meridians run
  // together.
  for (unsigned i = 1; i < 127; ++i) {
    for (unsigned j = 0; j < 128; ++j) {
      const double lon = j * (kPi / 128) - kPi / 2;
      // A column is about 0.0245 radians wide, so this skips columns 62 to 66 around the split,
      // where either label may be sampled.
      if (std::fabs(lon) < 0.05) continue;
      ASSERT_EQ(map.pixel(j, i), lon < 0 ? 2u : 3u) << j << "," << i;
    }
  }
}

TEST(Projection, SinusoidalLeavesTheCornersNull) {
  const ColorMap disk = halfAndHalf(128);
  ColorMap map(128, 128);
  map.sinusoidalProjection(disk, false);
  // Row 0 is a pole, where a sinusoidal map shrinks to a point. The source has no 0, so a 0 here
  // means unwritten and anything else means written.
  EXPECT_EQ(map.pixel(0u, 0u), 0u);
  EXPECT_EQ(map.pixel(127u, 0u), 0u);
  EXPECT_EQ(map.pixel(0u, 127u), 0u);
  EXPECT_NE(map.pixel(64u, 0u), 0u);  // the central column of the top row is written
  EXPECT_EQ(map.pixel(60u, 0u), 0u);
  EXPECT_NE(map.pixel(10u, 64u), 0u);  // the equator is written from edge to edge
}

TEST(Projection, DeprojectionLeavesTheSkyNull) {
  const ColorMap disk = halfAndHalf(128);
  ColorMap map(128, 128);
  map.lambertCylindricalProjection(disk, false);
  // The copy brings the geometry along, and its sky pixels hold 2 or 3, so finding 0 there shows
  // that the deprojection clears them.
  ColorMap back = disk;
  back.lambertCylindricalDeprojection(map, false);
  const double cx = disk.sunCenter().x, r = disk.sunRadius();
  for (unsigned y = 0; y < 128; ++y)
    for (unsigned x = 0; x < 128; ++x) {
      // cx serves for the rows as well, since halfAndHalf puts the centre at the same coordinate
      // on both axes.
      const double o = (x - cx) / r, h = (y - cx) / r;
      if (o * o + h * h > 1) {
        ASSERT_EQ(back.pixel(x, y), 0u);
      }
    }
}

// Projection then deprojection keeps every pixel well inside a region in that region.
TEST(Projection, RoundTripKeepsLabelsInsideRegions) {
  const unsigned size = 256;
  ColorMap disk(size, size);
  setGeometry(disk, 127.5, 127.5, 100, 2.4, 0);
  // Three square regions, one near the limb.
  auto regionOf = [](double x, double y) -> unsigned {
    // The bounds are strict: region 5 covers columns 91 to 129, and with the two-pixel margin
    // columns 93 to 127 are checked.
    if (x > 90 && x < 130 && y > 90 && y < 150) return 5;
    if (x > 150 && x < 190 && y > 60 && y < 110) return 6;
    if (x > 200 && x < 222 && y > 110 && y < 150) return 7;
    return 0;
  };
  for (unsigned y = 0; y < size; ++y)
    for (unsigned x = 0; x < size; ++x) disk.pixel(x, y) = regionOf(x, y);
  for (int kind = 0; kind < 3; ++kind) {
    ColorMap map(size, size);
    ColorMap back = disk;
    if (kind == 0) { map.lambertCylindricalProjection(disk); back.lambertCylindricalDeprojection(map); }
    if (kind == 1) { map.equirectangularProjection(disk); back.equirectangularDeprojection(map); }
    if (kind == 2) { map.sinusoidalProjection(disk); back.sinusoidalDeprojection(map); }
    unsigned checked = 0;
    for (unsigned y = 0; y < size; ++y)
      for (unsigned x = 0; x < size; ++x) {
        const double dx = x - 127.5, dy = y - 127.5;
        if (dx * dx + dy * dy > 95.0 * 95.0) continue;  // the limb is too foreshortened to hold a label
        const unsigned label = regionOf(x, y);
        // Two pixels from every border the label is the region's.
        bool interior = true;
        // x + a is unsigned and would wrap below 0, but the radius test above has already limited
        // x and y to 33 and more.
        for (int a = -2; a <= 2 && interior; ++a)
          for (int b = -2; b <= 2 && interior; ++b) interior = regionOf(x + a, y + b) == label;
        if (!interior) continue;
        ASSERT_EQ(back.pixel(x, y), label) << "projection " << kind << " at " << x << "," << y;
        ++checked;
      }
    // Guards against a pass that checked next to nothing; the circle of radius 95 holds about
    // 28000 pixels, background included.
    EXPECT_GT(checked, 20000u);
  }
}

TEST(Projection, ExactEqualsApproximateForAPlainGeometry) {
  const ColorMap disk = halfAndHalf(128);
  ColorMap a(128, 128), b(128, 128);
  a.equirectangularProjection(disk, true);
  b.equirectangularProjection(disk, false);
  unsigned differ = 0;
  for (unsigned i = 0; i < a.numberPixels(); ++i) differ += a.pixel(std::size_t(i)) != b.pixel(std::size_t(i));
  // The limit of 256 amounts to two pixels per row.
  EXPECT_LT(differ, 128u * 2);  // only along the split line
}

TEST(Registration, TransformKeepsOrShiftsContent) {
  OpenImage image(64, 64);
  setGeometry(image, 31.5, 31.5, 20, 2.0, 0);
  // A linear ramp with a distinct value per pixel, so a misplaced pixel is noticed.
  for (unsigned y = 0; y < 64; ++y)
    for (unsigned x = 0; x < 64; ++x) image.pixel(x, y) = x + 100.0 * y;
  OpenImage same = image;
  // The last row and column are left out below: sampling is clamped 1.001 below the side, so
  // column 63 would be read at 62.999.
  same.transform(0, RealPixLoc(0, 0), 1);
  for (unsigned y = 0; y < 63; ++y)
    for (unsigned x = 0; x < 63; ++x) ASSERT_DOUBLE_EQ(same.pixel(x, y), image.pixel(x, y));
  EXPECT_DOUBLE_EQ(same.sunRadius(), 20);
  EXPECT_DOUBLE_EQ(same.cdelt1(), 2);
  EXPECT_NEAR(same.rotationAngle(), 0, 1e-12);

  OpenImage shifted = image;
  shifted.transform(0, RealPixLoc(10, -5), 1);
  EXPECT_DOUBLE_EQ(shifted.sunCenter().x, 41.5);
  EXPECT_DOUBLE_EQ(shifted.sunCenter().y, 26.5);
  // Content moves with the shift: (30, 20) comes from (20, 25). The two null checks would come
  // from column -5 and from row 65, both outside.
  EXPECT_DOUBLE_EQ(shifted.pixel(30u, 20u), image.pixel(20u, 25u));
  EXPECT_TRUE(std::isinf(shifted.pixel(5u, 20u)));
  EXPECT_TRUE(std::isinf(shifted.pixel(20u, 60u)));

  OpenImage zero = image;
  zero.transform(0, RealPixLoc(0, 0), 0);
  for (unsigned i = 0; i < zero.numberPixels(); ++i) ASSERT_TRUE(std::isinf(zero.pixel(std::size_t(i))));
}

// A bright marker at a known helioprojective position must stay there after the
// image is turned onto a reference with another roll (pixels and geometry agree).
TEST(Registration, AlignKeepsAMarkerAtItsHelioprojectivePosition) {
  for (double roll : {0.0, 25.0, -40.0, 90.0}) {
    SCOPED_TRACE(roll);
    OpenImage image(200, 200);
    setGeometry(image, 99.5, 99.5, 60, 2.0, roll);
    const HPC marker(50.0, 30.0);  // arcseconds
    for (unsigned i = 0; i < image.numberPixels(); ++i) image.pixel(std::size_t(i)) = 0;
    // The inverse matrix turns arcseconds into a pixel offset from the Sun's centre.
    const RealPixLoc at(image.getWCS().icd11 * marker.x + image.getWCS().icd12 * marker.y + 99.5,
                        image.getWCS().icd21 * marker.x + image.getWCS().icd22 * marker.y + 99.5);
    // A block of 3x3 survives resampling: some output pixel falls wholly inside it and keeps the
    // full 1000, where a lone pixel could be blended down.
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        image.pixel(unsigned(std::lround(at.x) + dx), unsigned(std::lround(at.y) + dy)) = 1000;

    ColorMap reference(200, 200);
    // Both centre and roll differ from the image's, so the alignment has to shift and turn at
    // once.
    setGeometry(reference, 104.5, 96.5, 60, 2.0, roll + 35.0);
    image.align(reference);
    EXPECT_NEAR(image.rotationAngle(), roll + 35.0, 1e-9);
    EXPECT_DOUBLE_EQ(image.sunCenter().x, 104.5);

    // The brightest pixel after alignment maps back to the marker's position.
    unsigned best = 0;
    double brightest = -1;
    for (unsigned i = 0; i < image.numberPixels(); ++i) {
      const double v = image.pixel(std::size_t(i));
      // Corners turned in from outside the image hold infinity, which would otherwise win as the
      // brightest.
      if (std::isfinite(v) && v > brightest) {
        brightest = v;
        best = i;
      }
    }
    EXPECT_GT(brightest, 500);
    const HPC found = image.pixelToHPC(RealPixLoc(best % 200, best / 200));
    // 2.5 arcseconds is 1.25 pixels at this scale, room for rounding the marker to whole pixels
    // twice.
    EXPECT_NEAR(found.x, marker.x, 2.5);
    EXPECT_NEAR(found.y, marker.y, 2.5);
  }
}

TEST(Registration, AlignOnAFinerReferenceGrowsTheImage) {
  OpenImage image(64, 64);
  setGeometry(image, 31.5, 31.5, 10, 2.0, 0);
  for (unsigned y = 0; y < 64; ++y)
    for (unsigned x = 0; x < 64; ++x) image.pixel(x, y) = x;
  ColorMap reference(64, 64);
  // Twice the radius at half the pixel size is the same Sun, 20 arcseconds in radius, so the image
  // must be enlarged by 2.
  setGeometry(reference, 31.5, 31.5, 20, 1.0, 0);
  image.align(reference);
  EXPECT_DOUBLE_EQ(image.sunRadius(), 20);
  EXPECT_DOUBLE_EQ(image.cdelt1(), 1);
  EXPECT_DOUBLE_EQ(image.cdelt2(), 1);
  EXPECT_NEAR(image.rotationAngle(), 0, 1e-12);
  EXPECT_NEAR(image.pixel(41u, 31u), 36.25, 1e-6);  // 9.5 pixels out came from 4.75 pixels out
}
