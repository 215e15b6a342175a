// The fast pixel kernels against the straightforward forms they replaced,
// kept here as references: every result must be the same bit for bit (NaN as
// NaN, see bitsOf), on images with NaN, infinities, signed zeros, one-pixel
// sides and odd sizes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "ColorMap.hpp"
#include "Image.hpp"
#include "SunImage.hpp"

namespace solarimage {}
using namespace solarimage;

namespace {

// The null of Image<double> as these tests use it: the transform reference fills uncovered pixels
// with it, and an empty image must sample to it.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = std::numbers::pi;
constexpr double kHalfPi = std::numbers::pi / 2;

// ---- references ----

// Bilinear interpolation, one neighbour at a time, weight-0 neighbours skipped.
template <class T>
T referenceInterpolate(const Image<T>& image, float x, float y) {
  // Checked before the clamp, because an empty image would clamp to position 0 and read a pixel
  // that does not exist.
  if (image.numberPixels() == 0) return image.nullvalue();
  // The limit lies 1.001 below the side so that the right and lower neighbours stay inside: with
  // width 7 the largest position is about 5.999, between columns 5 and 6. A side of 1 gives 0,
  // where the second neighbour has weight 0.
  const float maxX = static_cast<float>(std::max(0.0, double(image.width()) - 1.001));
  const float maxY = static_cast<float>(std::max(0.0, double(image.height()) - 1.001));
  // The order of the comparisons decides the odd inputs: NaN fails both and lands on the upper
  // limit, as does +infinity, while -infinity becomes 0. The casts to unsigned below need this,
  // since converting a non-finite or negative float is undefined.
  x = x < 0.0f ? 0.0f : (x <= maxX ? x : maxX);
  y = y < 0.0f ? 0.0f : (y <= maxY ? y : maxY);
  const unsigned ix = static_cast<unsigned>(x);
  const unsigned iy = static_cast<unsigned>(y);
  const double fx = static_cast<float>(x - static_cast<float>(ix));
  const double fy = static_cast<float>(y - static_cast<float>(iy));
  // The sum starts at +0.0, so a sample taken exactly on a -0.0 pixel comes out as +0.0. bitsOf
  // tells the two apart, so a kernel has to agree on it.
  double result = 0.0;
  auto add = [&](double weight, unsigned px, unsigned py) {
    // Skipping a zero weight avoids reading past the last row or column, and keeps 0 times
    // infinity, which is NaN, out of the sum.
    if (weight != 0.0) result += weight * static_cast<double>(image.pixel(px, py));
  };
  // The order of the four terms is part of the result, since floating-point sums depend on it. At
  // (2.25, 3.5) the weights are 0.375, 0.125, 0.375 and 0.125.
  add((1.0 - fy) * (1.0 - fx), ix, iy);
  add((1.0 - fy) * fx, ix + 1, iy);
  add(fy * (1.0 - fx), ix, iy + 1);
  add(fy * fx, ix + 1, iy + 1);
  if constexpr (std::is_same_v<T, unsigned>) {
    // Labels are truncated, not rounded. The range is tested first because converting a double
    // outside the unsigned range is undefined; the negated comparison also sends NaN to 0.
    if (!(result >= 0.0)) return 0;
    if (result >= 4294967295.0) return std::numeric_limits<unsigned>::max();
    return static_cast<unsigned>(result);
  } else {
    return static_cast<T>(result);
  }
}

// Rotate-scale-shift into a fresh image.
template <class T>
std::vector<T> referenceTransform(const Image<T>& src, T null, const RealPixLoc& centre, double angle,
                                  const RealPixLoc& shift, double scale) {
  // Works backwards: each output pixel is carried to the source position it came from and sampled
  // there, so the output has no holes. With centre 0, angle 0, scale 1 and shift (1, 0), output
  // column 3 reads source column 2, while column 0 lands at -1 and stays null.
  const unsigned w = src.width();
  const unsigned h = src.height();
  std::vector<T> out(src.numberPixels(), null);
  if (scale == 0.0) return out;
  // The angle is in degrees. Its sign is flipped and the scale divided out because the mapping
  // runs from output to source: at scale 2, one output pixel is a step of half a source pixel.
  const double radians = -angle * 0.017453292519943295;
  const double c = std::cos(radians) / scale;
  const double s = std::sin(radians) / scale;
  for (unsigned y = 0; y < h; ++y) {
    const double dy = double(y) - centre.y - shift.y;
    for (unsigned x = 0; x < w; ++x) {
      const double dx = double(x) - centre.x - shift.x;
      const double X = dx * c - dy * s + centre.x;
      const double Y = dx * s + dy * c + centre.y;
      const float fx = static_cast<float>(X), fy = static_cast<float>(Y);
      T value = null;
      // The bounds are tested on the doubles, before narrowing to float. The upper one is the full
      // side, so a position between w - 1 and w counts as inside and, for doubles, is clamped by
      // the sampler.
      if (X >= 0.0 && X < w && Y >= 0.0 && Y < h) {
        if constexpr (std::is_same_v<T, double>) value = referenceInterpolate(src, fx, fy);
        else value = src.interpolate(fx, fy);  // a label map's own rule
      }
      out[std::size_t(y) * w + x] = value;
    }
  }
  return out;
}

// Binomial smoothing through a full intermediate image.
Image<double> referenceSmoothing(const Image<double>& src, int width) {
  // The copy is already the answer for a width of 1 or less.
  Image<double> out(src);
  if (width <= 1) return out;
  // Clearing the lowest bit rounds the width down to an even number, so 5 uses the kernel of 4 and
  // 3 that of 2.
  const std::vector<float> kernel = binomialKernel(static_cast<unsigned>(width) & ~1u);
  Image<double> rows;
  rows.convolveRows(src, kernel);
  out.convolveColumns(rows, kernel);
  return out;
}

// One flood fill per component, from its first pixel in raster order.
unsigned referenceComponents(ColorMap& map, unsigned color) {
  // Labels are handed out upwards from color + 1, and a filled pixel no longer equals color, so
  // the scan counts a component once. The arithmetic is modulo 2^32: from 4294967290, eight
  // components get 4294967291 to 4294967295, then 0, 1 and 2, and 2 - 4294967290 still gives 8.
  unsigned next = color;
  for (std::size_t i = 0; i < map.numberPixels(); ++i) {
    if (map.pixel(i) == color) {
      ++next;
      map.propagateColor(next, i);
    }
  }
  return next - color;
}

// Selects the map formulas in referenceDeprojection, where sinusoidal is the default branch.
enum class Kind { lambert, equirectangular, sinusoidal };

// Deprojection without the full geometry, with the trigonometry per pixel.
template <class T>
std::vector<T> referenceDeprojection(const SunImage<T>& disk, const SunImage<T>& map, Kind kind) {
  // Takes from disk its size, null value, centre and radius but not its pixels, so a disk that
  // already holds a result can be passed again.
  const unsigned w = disk.width();
  const unsigned h = disk.height();
  std::vector<T> out(disk.numberPixels(), disk.nullvalue());
  const double wm = map.width();
  const double hm = map.height();
  const double cx = disk.sunCenter().x;
  const double cy = disk.sunCenter().y;
  const double r = disk.sunRadius();
  for (unsigned i = 0; i < h; ++i) {
    // Offsets are measured in solar radii from the centre, which makes hy the sine of the
    // latitude.
    const double hy = (i - cy) / r;
    if (!(hy >= -1 && hy <= 1)) continue;
    for (unsigned j = 0; j < w; ++j) {
      const double o = (j - cx) / r;
      if (o * o + hy * hy > 1) continue;
      const double lat = std::asin(hy);
      // At this latitude the disk is cos(lat) radii wide on each side, so o is rescaled before the
      // arcsine. With hy = 0.6 the half width is 0.8, and o = 0.4 gives asin(0.5), 30 degrees.
      const double lon = std::asin(o / std::cos(lat));
      double mx;
      double my;
      switch (kind) {
        // The formulas differ in how they spread the half sphere. Latitude 30 degrees falls at
        // 0.75 hm in the lambert map but at 2/3 hm in the other two. In the sinusoidal map,
        // longitude 90 at latitude 60 falls at 0.75 wm instead of wm.
        case Kind::lambert:
          mx = (lon + kHalfPi) * wm / kPi;
          my = (std::sin(lat) + 1) * hm / 2;
          break;
        case Kind::equirectangular:
          mx = (lon + kHalfPi) * wm / kPi;
          my = (lat + kHalfPi) * hm / kPi;
          break;
        default:
          mx = (lon * std::cos(lat) + kHalfPi) * wm / kPi;
          my = (lat + kHalfPi) * hm / kPi;
          break;
      }
      out[std::size_t(i) * w + j] = map.interpolate(static_cast<float>(mx), static_cast<float>(my));
    }
  }
  return out;
}

// ---- fixtures ----

struct Size {
  unsigned w, h;
};
const Size kSizes[] = {{1, 1}, {1, 7}, {7, 1}, {2, 2}, {3, 5}, {13, 17}, {64, 33}, {101, 7}};

// Noise with the awkward values sprinkled in: NaNs (two payloads), both
// infinities (+infinity is the null), signed zeros, subnormals, huge values.
Image<double> awkwardImage(unsigned w, unsigned h, unsigned seed) {
  Image<double> image(w, h);
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(100, 40);
  std::uniform_int_distribution<int> pick(0, 19);
  double payload;
  const std::uint64_t bits = 0x7ff8000000001234ull;
  std::memcpy(&payload, &bits, sizeof payload);
  const double specials[] = {std::nan(""), payload, kInf, -kInf, 0.0, -0.0, 4.9e-324, -1e308, 1e308, -2.5};
  for (std::size_t i = 0; i < image.numberPixels(); ++i) {
    const int k = pick(random);
    // Ten of the twenty draws pick a special value, so about half the pixels are awkward and few
    // 2x2 neighbourhoods are free of them.
    image.pixel(i) = k < 10 ? specials[k] : noise(random);
  }
  return image;
}

Image<unsigned> awkwardLabels(unsigned w, unsigned h, unsigned seed) {
  Image<unsigned> image(w, h);
  std::mt19937 random(seed);
  // The two largest labels reach the top of the unsigned range, where the conversion back from
  // double has to saturate instead of overflowing.
  const unsigned values[] = {0u, 1u, 2u, 7u, 4294967295u, 4294967294u, 123456789u};
  for (std::size_t i = 0; i < image.numberPixels(); ++i) image.pixel(i) = values[random() % 7];
  return image;
}

// The bits of a value, every NaN counted as one: which operand's payload
// survives when two NaNs meet in an addition is up to the compiler's operand
// order (it differs between optimisation levels of the same source), so the
// kernels can promise NaN there, not its payload.
std::uint64_t bitsOf(double v) {
  if (std::isnan(v)) return 0x7ff8000000000000ull;
  std::uint64_t b;
  // Comparing bits keeps 0.0 and -0.0 apart, which == would call equal.
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// Stops at the first mismatch. ASSERT_EQ returns from this helper alone, so the calling test goes
// on to its next check. Both buffers must hold count values; callers that cannot take the size for
// granted check it first.
template <class T>
void expectSamePixels(const T* actual, const T* expected, std::size_t count, const std::string& what) {
  for (std::size_t i = 0; i < count; ++i) {
    if constexpr (std::is_same_v<T, double>)
      ASSERT_EQ(bitsOf(actual[i]), bitsOf(expected[i])) << what << " pixel " << i << ": " << actual[i] << " vs "
                                                        << expected[i];
    else
      ASSERT_EQ(actual[i], expected[i]) << what << " pixel " << i;
  }
}

// Sample positions: inside, outside on every side, on the last row and
// column, between pixels, and the non-finite ones.
std::vector<std::pair<float, float>> positions(unsigned w, unsigned h, unsigned seed) {
  std::vector<std::pair<float, float>> out;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // The eleven values per axis are paired in full, so a NaN column also meets an ordinary row and
  // the reverse.
  const float edgeX[] = {-3.0f, -0.0f, 0.0f, 0.5f, float(w) - 1.0f, float(w) - 1.001f, float(w), float(w) + 4, nan, inf, -inf};
  const float edgeY[] = {-3.0f, -0.0f, 0.0f, 0.5f, float(h) - 1.0f, float(h) - 1.001f, float(h), float(h) + 4, nan, inf, -inf};
  for (float x : edgeX)
    for (float y : edgeY) out.emplace_back(x, y);
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> ux(-2.0f, float(w) + 2.0f);
  std::uniform_real_distribution<float> uy(-2.0f, float(h) + 2.0f);
  for (int i = 0; i < 400; ++i) out.emplace_back(ux(random), uy(random));
  return out;
}

struct TransformCase {
  double cx, cy, angle, tx, ty, scale;
};
// Besides plain shifts and turns: a negative scale, a zero scale that must give nulls throughout,
// a shift of 1e9 that moves the source out of view, and an angle of more than two turns.
const TransformCase kTransforms[] = {
    {0, 0, 0, 0, 0, 1},       {0, 0, 0, 1, 0, 1},      {3.5, 2.25, 10, 3, -2, 1.05}, {6, 8, -33, 0.5, 0.25, 0.7},
    {1, 1, 90, 0, 0, 1},      {2, 3, 180, -1, 1, -1.3}, {0, 0, 0, 0, 0, 0},           {5, 5, 45, 1e9, 0, 1},
    {4, 4, 720.25, 0, 0, 3.1}};

}  // namespace

TEST(KernelEquivalence, SamplerMatchesInterpolationOfDoubles) {
  for (const Size& s : kSizes) {
    const Image<double> image = awkwardImage(s.w, s.h, s.w * 31 + s.h);
    const BilinearSampler<double> sample(image);
    for (const auto& [x, y] : positions(s.w, s.h, s.w + s.h)) {
      const double expected = referenceInterpolate(image, x, y);
      ASSERT_EQ(bitsOf(sample(x, y)), bitsOf(expected)) << s.w << "x" << s.h << " at " << x << "," << y;
      // The member function has to agree with the sampler object as well, not just with the
      // reference.
      ASSERT_EQ(bitsOf(image.interpolate(x, y)), bitsOf(expected)) << s.w << "x" << s.h << " at " << x << "," << y;
    }
  }
}

TEST(KernelEquivalence, SamplingManyMatchesOneAtATime) {
  for (const Size& s : kSizes) {
    const Image<double> image = awkwardImage(s.w, s.h, s.w * 11 + s.h);
    std::vector<float> xs, ys;
    for (const auto& [x, y] : positions(s.w, s.h, s.w * 3 + s.h)) {
      xs.push_back(x);
      ys.push_back(y);
    }
    std::vector<double> out(xs.size());
    // There are 121 edge positions and 400 random ones. The total, 521, is odd, so batches of any
    // even size leave a remainder to handle.
    BilinearSampler<double>(image).sampleMany(xs.data(), ys.data(), out.data(), out.size());
    for (std::size_t i = 0; i < out.size(); ++i)
      ASSERT_EQ(bitsOf(out[i]), bitsOf(referenceInterpolate(image, xs[i], ys[i])))
          << s.w << "x" << s.h << " at " << xs[i] << "," << ys[i];
  }
}

TEST(KernelEquivalence, SamplerMatchesInterpolationOfLabels) {
  for (const Size& s : kSizes) {
    const Image<unsigned> image = awkwardLabels(s.w, s.h, s.w * 7 + s.h);
    const BilinearSampler<unsigned> sample(image);
    for (const auto& [x, y] : positions(s.w, s.h, s.w * s.h))
      ASSERT_EQ(sample(x, y), referenceInterpolate(image, x, y)) << s.w << "x" << s.h << " at " << x << "," << y;
  }
}

TEST(KernelEquivalence, EmptyImageSamplesNull) {
  const Image<double> empty;
  EXPECT_EQ(BilinearSampler<double>(empty)(0.5f, 0.5f), kInf);
}

TEST(KernelEquivalence, TransformMatchesReference) {
  for (const Size& s : kSizes) {
    const Image<double> src = awkwardImage(s.w, s.h, s.w * 5 + s.h);
    for (const TransformCase& t : kTransforms) {
      const RealPixLoc centre(t.cx, t.cy), shift(t.tx, t.ty);
      const std::vector<double> expected = referenceTransform(src, kInf, centre, t.angle, shift, t.scale);
      const std::string what = std::to_string(s.w) + "x" + std::to_string(s.h) + " angle " + std::to_string(t.angle);
      // Into another image: fresh, reused at the same size, and of another size before.
      Image<double> fresh;
      fresh.transform(centre, t.angle, shift, t.scale, &src);
      expectSamePixels(fresh.data(), expected.data(), expected.size(), what + " fresh");
      // The second call finds the first result in the buffer and must replace it completely, nulls
      // included.
      Image<double> reused(s.w, s.h);
      reused.transform(centre, t.angle, shift, t.scale, &src);
      reused.transform(centre, t.angle, shift, t.scale, &src);
      expectSamePixels(reused.data(), expected.data(), expected.size(), what + " reused");
      // The target starts with a different shape and must take the source's. The sides are
      // asserted before the comparison, which reads as many pixels as the source has.
      Image<double> other(s.h + 3, 2);
      other.transform(centre, t.angle, shift, t.scale, &src);
      ASSERT_EQ(other.width(), s.w);
      ASSERT_EQ(other.height(), s.h);
      expectSamePixels(other.data(), expected.data(), expected.size(), what + " resized");
      // Onto itself.
      Image<double> self(src);
      self.transform(centre, t.angle, shift, t.scale);
      expectSamePixels(self.data(), expected.data(), expected.size(), what + " self");
      Image<double> selfPointer(src);
      selfPointer.transform(centre, t.angle, shift, t.scale, &selfPointer);
      expectSamePixels(selfPointer.data(), expected.data(), expected.size(), what + " self pointer");
    }
  }
}

TEST(KernelEquivalence, LabelMapTransformKeepsItsOwnSampler) {
  for (const Size& s : kSizes) {
    ColorMap map(s.w, s.h);
    const Image<unsigned> labels = awkwardLabels(s.w, s.h, s.w + 2 * s.h);
    std::copy(labels.data(), labels.data() + labels.numberPixels(), map.data());
    for (const TransformCase& t : kTransforms) {
      const RealPixLoc centre(t.cx, t.cy), shift(t.tx, t.ty);
      // For labels the reference samples through the map's own interpolate, so this compares the
      // placement, the nulls and the choice of sampler, not the interpolation arithmetic.
      const std::vector<unsigned> expected = referenceTransform<unsigned>(map, 0u, centre, t.angle, shift, t.scale);
      ColorMap self(map);
      self.transform(centre, t.angle, shift, t.scale);
      expectSamePixels(self.data(), expected.data(), expected.size(), "colour map");
    }
  }
}

TEST(KernelEquivalence, SmoothingMatchesTwoFullPasses) {
  const Size sizes[] = {{1, 1}, {1, 9}, {9, 1}, {5, 5}, {4, 6}, {13, 17}, {64, 33}, {40, 3}, {101, 20}, {150, 9}};
  for (const Size& s : sizes) {
    const Image<double> src = awkwardImage(s.w, s.h, s.w * 3 + s.h);
    // Widths 0 and 1 must leave the image as it is, odd widths must match the even one below, and
    // 200 exceeds the longest side, 150.
    for (int width : {0, 1, 2, 3, 4, 5, 6, 7, 9, 12, 41, 200}) {
      const Image<double> expected = referenceSmoothing(src, width);
      const std::string what = std::to_string(s.w) + "x" + std::to_string(s.h) + " width " + std::to_string(width);
      Image<double> out;
      out.binomialSmoothing(width, &src);
      // For widths up to 1 the result in a separate target is left unchecked; the in-place case
      // below covers them.
      if (width > 1) {
        ASSERT_EQ(out.width(), s.w) << what;
        ASSERT_EQ(out.height(), s.h) << what;
        expectSamePixels(out.data(), expected.data(), expected.numberPixels(), what + " from source");
      }
      Image<double> self(src);
      self.binomialSmoothing(width);
      expectSamePixels(self.data(), expected.data(), expected.numberPixels(), what + " in place");
    }
  }
}

// Each tap's product is rounded to a double before it is added: a fused
// multiply-add rounds once and moves some sums across a float boundary. Row 2
// repeats 0, 2^-51, v, 0, 0, so that every fifth window adds 3/8 v, which lies
// 2^-54 above 1 + 2^-24, to 2^-53: rounded first it makes the tie
// 2^-53 + (1 + 2^-24), which goes down to 1 as a float; fused it goes up. The
// rows are long enough to pass through every width of lanes.
TEST(KernelEquivalence, SmoothingRoundsEachProductBeforeItsSum) {
  const double v = 2.666666825612386;
  const double fused = std::fma(0.375, v, 0x1p-53);
  ASSERT_NE(static_cast<float>(fused), 1.0f);  // the fixture separates the two roundings
  for (unsigned w : {300u, 1000u}) {
    Image<double> src(w, 5);
    std::fill(src.data(), src.data() + src.numberPixels(), 0.0);
    const double pattern[] = {0, 0x1p-51, v, 0, 0};
    for (unsigned x = 0; x < w; ++x) src.pixel(x, 2) = pattern[x % 5];
    Image<double> out;
    out.binomialSmoothing(4, &src);
    // These are the windows centred on v, with 2^-51 just before it. The row pass gives 1 there,
    // and the column pass multiplies it by the centre weight 0.375, the other rows being zero.
    for (unsigned x = 2; x + 2 < w; x += 5) ASSERT_EQ(out.pixel(x, 2), 0.375) << "width " << w << " pixel " << x;
    const Image<double> expected = referenceSmoothing(src, 4);
    expectSamePixels(out.data(), expected.data(), expected.numberPixels(), "width " + std::to_string(w));
  }
}

TEST(KernelEquivalence, ConnectedComponentsMatchFloodFills) {
  const Size sizes[] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {5, 5}, {13, 17}, {64, 33}, {101, 7}, {128, 5}, {150, 11}};
  // The last two colours make the new labels wrap past 2^32 - 1 to 0 and on.
  const unsigned colours[] = {0u, 1u, 4294967295u, 4294967290u};
  for (const Size& s : sizes) {
    // Density 0 has no pixel of the colour, so the count must be 0; density 1 is a single
    // component covering the image.
    for (double density : {0.0, 0.2, 0.5, 0.8, 1.0}) {
      std::mt19937 random(s.w * 13 + s.h + unsigned(density * 10));
      std::bernoulli_distribution on(density);
      for (unsigned colour : colours) {
        ColorMap map(s.w, s.h);
        // The colour, its successors (which new labels run into) and others.
        for (std::size_t i = 0; i < map.numberPixels(); ++i)
          map.pixel(i) = on(random) ? colour : (random() % 3 == 0 ? colour + 1 : (random() % 2 ? 5u : colour + 2));
        // Copied before either side runs, since both relabel in place. Comparing pixels afterwards
        // also fixes the numbering: labels must follow the raster order of each component's first
        // pixel.
        ColorMap expected(map);
        const unsigned expectedCount = referenceComponents(expected, colour);
        const unsigned count = map.colorizeConnectedComponents(colour);
        const std::string what = std::to_string(s.w) + "x" + std::to_string(s.h) + " colour " + std::to_string(colour);
        ASSERT_EQ(count, expectedCount) << what;
        expectSamePixels(map.data(), expected.data(), map.numberPixels(), what);
      }
    }
  }
}

TEST(KernelEquivalence, ConnectedComponentsFollowLinearNeighbours) {
  // Spirals and combs: components that only join through a row end or a far row.
  ColorMap map(6, 5);
  // If the pixel after a row's end counts as a neighbour, the last of the fourth row (index 23)
  // touches the first of the fifth (index 24). That joins the two lower shapes, giving 2
  // components instead of 3.
  const unsigned rows[5][6] = {{1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0}, {1, 0, 1, 0, 1, 0},
                               {1, 0, 1, 0, 1, 1}, {1, 1, 1, 0, 0, 1}};
  for (unsigned y = 0; y < 5; ++y)
    for (unsigned x = 0; x < 6; ++x) map.pixel(x, y) = rows[y][x];
  ColorMap expected(map);
  EXPECT_EQ(map.colorizeConnectedComponents(1), referenceComponents(expected, 1));
  expectSamePixels(map.data(), expected.data(), map.numberPixels(), "comb");
}

TEST(KernelEquivalence, DeprojectionMatchesPerPixelTrigonometry) {
  const Size sizes[] = {{1, 1}, {7, 5}, {33, 33}, {64, 47}};
  for (const Size& s : sizes) {
    // The map is larger than the disk by different amounts per axis, so mixing up the two sizes or
    // the two axes changes the result.
    ColorMap map(s.w + 5, s.h + 2);
    std::mt19937 random(s.w);
    for (std::size_t i = 0; i < map.numberPixels(); ++i) map.pixel(i) = random() % 4;
    SunImage<double> intensityMap(s.w + 5, s.h + 2);
    const Image<double> values = awkwardImage(s.w + 5, s.h + 2, s.h);
    std::copy(values.data(), values.data() + values.numberPixels(), intensityMap.data());
    // Radius 0.4 covers a single pixel or none, depending on where the centre falls between
    // pixels; the largest radius reaches past the left and right sides.
    for (double radius : {0.4, s.w * 0.4, s.w * 0.5 + 3.0}) {
      ColorMap disk(s.w, s.h);
      SunImage<double> intensity(s.w, s.h);
      for (SolarWcs* wcs : {&disk.getWCS(), &intensity.getWCS()}) {
        wcs->setSunCenter(s.w / 2.0 - 0.5, s.h / 2.0 + 0.25);
        wcs->setSunRadius(radius);
      }
      const std::string what = std::to_string(s.w) + "x" + std::to_string(s.h) + " radius " + std::to_string(radius);
      disk.lambertCylindricalDeprojection(map);
      auto expected = referenceDeprojection<unsigned>(disk, map, Kind::lambert);
      expectSamePixels(disk.data(), expected.data(), expected.size(), what + " lambert");
      // The same disk is reused, so each deprojection must overwrite the previous result.
      disk.equirectangularDeprojection(map);
      expected = referenceDeprojection<unsigned>(disk, map, Kind::equirectangular);
      expectSamePixels(disk.data(), expected.data(), expected.size(), what + " equirectangular");
      disk.sinusoidalDeprojection(map);
      expected = referenceDeprojection<unsigned>(disk, map, Kind::sinusoidal);
      expectSamePixels(disk.data(), expected.data(), expected.size(), what + " sinusoidal");
      intensity.sinusoidalDeprojection(intensityMap);
      const auto expectedValues = referenceDeprojection<double>(intensity, intensityMap, Kind::sinusoidal);
      expectSamePixels(intensity.data(), expectedValues.data(), expectedValues.size(), what + " intensities");
    }
  }
}
