// Flat erosion and dilation against the straightforward form they replace:
// a full copy of the map, one write per disc offset of every qualifying centre,
// each checked against the pixel buffer. Kept here as the reference only.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "ColorMap.hpp"

using namespace solarimage;

namespace {

using Pixels = std::vector<unsigned>;

// Lists half a disc as distances in the pixel buffer: the centre row to the right, then the rows
// below. The caller mirrors it by also subtracting each distance. With w = 5, radius 1 gives {1,
// 5}, and radius 1.5 also admits the diagonals (square root of 2 is about 1.41), giving {1, 4, 5,
// 6}.
std::vector<std::size_t> referenceOffsets(double radius, long w) {
  std::vector<std::size_t> offsets;
  // Written as a negation so that NaN, which fails every ordered comparison, also gives an empty
  // disc. Infinity would pass and must not be given here, since the cast to long below needs a
  // finite value.
  if (!(radius >= 1)) return offsets;
  const long n = static_cast<long>(std::floor(radius));
  for (long dx = 1; dx <= n; ++dx) offsets.push_back(static_cast<std::size_t>(dx));
  for (long dx = -n; dx <= n; ++dx)
    for (long dy = 1; dy <= n; ++dy)
      if (std::sqrt(double(dx * dx + dy * dy)) <= radius) offsets.push_back(static_cast<std::size_t>(dx + dy * w));
  return offsets;
}

// Centres are judged on src while paint goes to out, so one centre's paint never makes a neighbour
// qualify. Where discs overlap in an erosion, the later centre in row order wins, so the scan
// order is part of the result.
Pixels referenceMorphology(const Pixels& src, std::size_t w, std::size_t h, double radius, unsigned color,
                           bool dilate) {
  // The outermost pixels are never centres because their four neighbours would not all exist;
  // below three pixels either way there is no centre left.
  if (w < 3 || h < 3) return src;
  const std::vector<std::size_t> offsets = referenceOffsets(radius, long(w));
  Pixels out = src;
  const std::size_t n = src.size();
  for (std::size_t y = 1; y + 1 < h; ++y) {
    for (std::size_t x = 1; x + 1 < w; ++x) {
      const std::size_t i = y * w + x;
      const unsigned v = src[i];
      if (v == color) continue;
      const unsigned l = src[i - 1], r = src[i + 1], u = src[i - w], d = src[i + w];
      // Dilation starts from pixels that differ from at least one neighbour, whatever that
      // neighbour's colour, while erosion starts only from pixels that touch the given colour.
      if (dilate ? (l == v && r == v && u == v && d == v) : (l != color && r != color && u != color && d != color))
        continue;
      const unsigned paint = dilate ? color : v;
      if (dilate) out[i] = color;
      // Only the ends of the buffer bound the writes, so a disc near a side border runs on into
      // the next row. With w = 5, the centre (3, 1) has index 8, and distance 2 paints index 10,
      // which is (0, 2).
      for (std::size_t o : offsets) {
        if (i + o < n) out[i + o] = paint;
        if (o <= i) out[i - o] = paint;
      }
    }
  }
  return out;
}

// Blobs of a few colours, some touching the borders, with speckles.
Pixels randomMap(std::size_t w, std::size_t h, unsigned seed) {
  // The standard fixes the output sequence of mt19937, so the seed named in a failure trace brings
  // back the same map.
  std::mt19937 random(seed);
  Pixels px(w * h, 0);
  const int blobs = 1 + int(random() % 6);
  for (int b = 0; b < blobs; ++b) {
    const double cx = double(random() % w), cy = double(random() % h);
    const double r = 0.5 + double(random() % (1 + std::max(w, h) / 3));
    const unsigned colour = 1 + random() % 3;
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t x = 0; x < w; ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) px[y * w + x] = colour;
  }
  // Speckles may be 0 as well, which punches holes into blobs. A 48 x 48 map gets 2304 / 20 + 1 =
  // 116 draws, and the smallest 3 x 3 map still gets one.
  for (std::size_t k = 0; k < (w * h) / 20 + 1; ++k) px[random() % (w * h)] = random() % 4;
  return px;
}

// Carries plain pixels through a ColorMap and back, so that results compare as vectors with the
// reference.
Pixels run(const Pixels& px, std::size_t w, std::size_t h, double radius, unsigned color, bool dilate) {
  ColorMap map{unsigned(w), unsigned(h)};
  std::copy(px.begin(), px.end(), map.data());
  if (dilate)
    map.dilate(radius, color);
  else
    map.erode(radius, color);
  return Pixels(map.data(), map.data() + px.size());
}

struct Size {
  std::size_t w, h;
};

// The sizes run from a single inner pixel (3 x 3) to narrow strips both ways, where a disc soon
// outgrows one side.
const std::vector<Size> kSizes{{3, 3}, {4, 7}, {7, 4}, {5, 64}, {64, 5}, {17, 13}, {31, 29}, {48, 48}};

TEST(FlatMorphology, SameAsTheReferenceOnOddSizesEdgesAndEveryRadius) {
  unsigned seed = 1;
  for (const Size& s : kSizes) {
    const double diagonal = std::sqrt(double(s.w * s.w + s.h * s.h));
    // The first two radii give an empty disc; the ones around the width are where distances start
    // to leave the row, and the last ones cover the whole grid.
    const std::vector<double> radii{0,   0.5, 1,   1.5,          2,           2.5,           3.99,
                                    5,   7.3, double(s.w) - 1, double(s.w), double(s.w) + 0.5, diagonal - 1,
                                    diagonal, diagonal + 3};
    for (int variant = 0; variant < 3; ++variant, ++seed) {
      const Pixels px = randomMap(s.w, s.h, seed);
      for (double radius : radii) {
        for (unsigned color : {0u, 1u}) {
          for (bool dilate : {false, true}) {
            SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " seed " + std::to_string(seed) +
                         " radius " + std::to_string(radius) + " colour " + std::to_string(color) +
                         (dilate ? " dilate" : " erode"));
            // ASSERT ends the test at the first mismatch, so one wrong radius does not print many
            // whole maps.
            ASSERT_EQ(run(px, s.w, s.h, radius, color, dilate),
                      referenceMorphology(px, s.w, s.h, radius, color, dilate));
          }
        }
      }
    }
  }
}

// Beyond the grid's diagonal the disc holds every offset that can land, so any
// larger radius, infinity included, gives what the diagonal plus a margin gives.
TEST(FlatMorphology, RadiiBeyondTheDiagonalEndWithTheSameResult) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  unsigned seed = 100;
  for (const Size& s : kSizes) {
    const double beyond = std::sqrt(double(s.w * s.w + s.h * s.h)) + 3;
    const Pixels px = randomMap(s.w, s.h, seed++);
    for (bool dilate : {false, true}) {
      const Pixels expected = referenceMorphology(px, s.w, s.h, beyond, 0, dilate);
      for (double radius : {1e9, 1e300, inf}) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " radius " + std::to_string(radius));
        EXPECT_EQ(run(px, s.w, s.h, radius, 0, dilate), expected);
      }
      EXPECT_EQ(run(px, s.w, s.h, nan, 0, dilate), referenceMorphology(px, s.w, s.h, nan, 0, dilate));
      // Minus infinity and -1 both fall below radius 1 and so share the empty disc; a dilation
      // still recolours its centres then.
      EXPECT_EQ(run(px, s.w, s.h, -inf, 0, dilate), referenceMorphology(px, s.w, s.h, -1, 0, dilate));
    }
  }
  // A map of one qualifying centre and a map of none.
  Pixels single(25, 0);
  // Index 12 is (2, 2), the middle. Eroding colour 0 spreads the 5 over the whole map, and
  // dilating it wipes the 5 out.
  single[12] = 5;
  EXPECT_EQ(run(single, 5, 5, 1e9, 0, false), referenceMorphology(single, 5, 5, 10, 0, false));
  EXPECT_EQ(run(single, 5, 5, 1e9, 0, true), referenceMorphology(single, 5, 5, 10, 0, true));
  const Pixels flat(25, 7);
  // No pixel differs from a neighbour, so there is no centre and even a huge radius changes
  // nothing.
  EXPECT_EQ(run(flat, 5, 5, 1e9, 0, true), flat);
}

}  // namespace
