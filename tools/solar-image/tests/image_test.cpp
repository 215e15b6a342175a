/*
 * Checks an image template with double and unsigned pixels, from storage and pixel arithmetic
 * through statistics, filtering, resampling and drawing to a FITS round trip. A reserved null
 * value, infinity for double and the largest number for unsigned, runs through the cases:
 * arithmetic leaves it alone and statistics leave it out. NaN is a separate state whose treatment
 * differs by operation. Small images with hand-computed results cover the edges, while large
 * random ones are compared with a full sort. Filters and transforms write into the object they are
 * called on, reading either another image or that object itself.
 */
#include "Image.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <random>
#include <set>

#include "FitsFile.hpp"
#include "test_support.hpp"
#include "SolarImageError.hpp"

using namespace solarimage;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Values are given row by row, and the vector must hold at least w * h of them, as its size is not
// checked.
Image<double> imageOf(unsigned w, unsigned h, const std::vector<double>& values) {
  Image<double> img(w, h);
  for (unsigned i = 0; i < w * h; ++i) img.pixel(std::size_t(i)) = values[i];
  return img;
}

// The value names its position, so (3, 2) holds 23. Being linear in x and y, the ramp also makes
// bilinear results easy to work out: the value at (x, y) is 10y + x for fractions too.
Image<double> ramp(unsigned w, unsigned h) {
  Image<double> img(w, h);
  for (unsigned y = 0; y < h; ++y)
    for (unsigned x = 0; x < w; ++x) img.pixel(x, y) = 10.0 * y + x;
  return img;
}

}  // namespace

TEST(Image, ConstructionAndCopy) {
  Image<double> d(3, 2);
  EXPECT_EQ(d.width(), 3u);
  EXPECT_EQ(d.height(), 2u);
  EXPECT_EQ(d.numberPixels(), 6u);
  EXPECT_EQ(d.nullvalue(), kInf);
  Image<unsigned> u;
  EXPECT_EQ(u.numberPixels(), 0u);
  EXPECT_EQ(u.data(), nullptr);
  EXPECT_EQ(u.nullvalue(), 4294967295u);
  d.pixel(2, 1) = 7;
  Image<double> copy(d);
  d.pixel(2, 1) = 8;
  EXPECT_EQ(copy.pixel(2, 1), 7);
  copy = d;
  // Index 5 is the same pixel as (2, 1) at width 3: 1 * 3 + 2. The cast to std::size_t selects
  // access by index.
  EXPECT_EQ(copy.pixel(std::size_t(5)), 8);
  Image<double> moved(std::move(copy));
  EXPECT_EQ(moved.pixel(std::size_t(5)), 8);
  EXPECT_EQ(moved.numberPixels(), 6u);
  // A moved-from image has to report no pixels, or a later loop over its count would run on
  // storage it no longer owns.
  EXPECT_EQ(copy.numberPixels(), 0u);
  EXPECT_EQ(copy.mean(), 0);
}

TEST(Image, SizesBeyondThirtyTwoBitsAreRefused) {
  // 65536 * 65536 is 2^32, which a 32-bit pixel count would wrap to 0, leaving far too small a
  // buffer.
  EXPECT_THROW(Image<double>(65536, 65536), std::length_error);
  EXPECT_THROW(Image<unsigned>(4294967295u, 2), std::length_error);
  Image<double> img(2, 2);
  EXPECT_THROW(img.resize(70000, 70000), std::length_error);
  // The refusal must come before any member changes, so the image keeps its old size.
  EXPECT_EQ(img.numberPixels(), 4u);
}

TEST(Image, Arithmetic) {
  auto img = imageOf(3, 2, {2, -4, kInf, 0, kNan, -1});
  img.mul(2);
  img.div(4);
  EXPECT_EQ(img.pixel(std::size_t(0)), 1);
  EXPECT_EQ(img.pixel(std::size_t(1)), -2);
  EXPECT_EQ(img.pixel(std::size_t(2)), kInf);  // null pixels are left alone
  img.takeAbs();
  EXPECT_EQ(img.pixel(std::size_t(1)), 2);
  EXPECT_TRUE(std::isnan(img.pixel(std::size_t(4))));
}

TEST(Image, SignedLogAndRoot) {
  auto img = imageOf(3, 2, {0, -M_E, M_E, kNan, kInf, 1});
  img.takeLog();
  // Zero has no logarithm and becomes null, and so does NaN. Negative values give the negated
  // logarithm of their magnitude, so -e gives -1.
  EXPECT_EQ(img.pixel(std::size_t(0)), kInf);
  EXPECT_DOUBLE_EQ(img.pixel(std::size_t(1)), -1);
  EXPECT_DOUBLE_EQ(img.pixel(std::size_t(2)), 1);
  EXPECT_EQ(img.pixel(std::size_t(3)), kInf);
  EXPECT_EQ(img.pixel(std::size_t(5)), 0);
  auto root = imageOf(2, 2, {4, -9, kNan, kInf});
  root.takeSqrt();
  EXPECT_EQ(root.pixel(std::size_t(0)), 2);
  EXPECT_EQ(root.pixel(std::size_t(1)), -3);
  // Unlike takeLog, the root keeps NaN as NaN.
  EXPECT_TRUE(std::isnan(root.pixel(std::size_t(2))));
  EXPECT_EQ(root.pixel(std::size_t(3)), kInf);
}

TEST(Image, ThresholdMaxWins) {
  auto img = imageOf(2, 2, {1, 10, kNan, kInf});
  // The lower limit is above the upper one here. The 1 would be raised to 5 and the 10 cut to 3,
  // yet both end at 3, so the upper limit has the last word.
  img.threshold(5, 3);
  EXPECT_EQ(img.pixel(std::size_t(0)), 3);
  EXPECT_EQ(img.pixel(std::size_t(1)), 3);
  EXPECT_TRUE(std::isnan(img.pixel(std::size_t(2))));
  EXPECT_EQ(img.pixel(std::size_t(3)), kInf);
  auto clip = imageOf(1, 3, {-1, 0.5, 2});
  clip.threshold(0, 1);
  EXPECT_EQ(clip.pixel(std::size_t(0)), 0);
  EXPECT_EQ(clip.pixel(std::size_t(1)), 0.5);
  EXPECT_EQ(clip.pixel(std::size_t(2)), 1);
}

TEST(Image, Statistics) {
  auto img = imageOf(5, 1, {4, kInf, 1, 3, 2});
  // The null pixel leaves both the sum and the count: (4 + 1 + 3 + 2) / 4 = 2.5. The median is the
  // lower middle value and not an average: rank 3 * 0.5 = 1.5 is cut to 1, which holds 2.
  EXPECT_EQ(img.mean(), 2.5);
  EXPECT_EQ(img.median(), 2);
  EXPECT_EQ(img.percentile(1), 4);
  EXPECT_EQ(img.percentile(0), 1);
  // Results follow the order of the request, not of the ranks.
  EXPECT_EQ(img.percentiles({0.25, 1, 0}), (std::vector<double>{1, 4, 1}));
  // NaN pixels count but sort last.
  auto withNan = imageOf(4, 1, {kNan, 1, 2, 3});
  EXPECT_EQ(withNan.median(), 2);
  EXPECT_TRUE(std::isnan(withNan.percentile(1)));
}

// Images large enough for the ranks to be found from a sample, against a
// full sort: noise, few distinct values, NaNs and nulls, sorted rows, and
// values laid out so that an evenly spaced sample sees only one of them.
TEST(Image, OrderStatisticsOfLargeImagesMatchAFullSort) {
  const unsigned w = 800, h = 600;
  // The cases share this generator, so their order and the pixel loop order decide the values;
  // reordering cases changes the data of the later ones.
  std::mt19937 random(3);
  std::uniform_real_distribution<double> uniform(-50, 1000);
  struct Case {
    const char* name;
    std::function<double(unsigned, unsigned)> value;
  } cases[] = {
      {"noise", [&](unsigned, unsigned) { return uniform(random); }},
      {"few distinct values", [&](unsigned, unsigned) { return double(random() % 5); }},
      {"nans and nulls", [&](unsigned, unsigned) {
         const unsigned r = random() % 10;
         return r == 0 ? kNan : r == 1 ? kInf : uniform(random);
       }},
      {"mostly nan", [&](unsigned, unsigned) { return random() % 10 < 7 ? kNan : uniform(random); }},
      {"sorted", [&](unsigned x, unsigned y) { return double(y) * w + x; }},
      {"sample sees one value", [&](unsigned x, unsigned y) {
         return (std::size_t(y) * w + x) % 4 == 2 ? 7.0 : uniform(random);
       }},
  };
  // With 480000 values, 1e-6 gives rank 0.48, cut to 0, and 0.999999 gives 479998.52, cut to
  // 479998, just below the maximum. An error of one rank near the ends would show here.
  const std::vector<double> fractions{0, 1e-6, 0.25, 0.5, 0.8, 0.999999, 1};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Image<double> img(w, h);
    for (unsigned y = 0; y < h; ++y)
      for (unsigned x = 0; x < w; ++x) img.pixel(x, y) = c.value(x, y);
    std::vector<double> sorted;
    std::size_t nans = 0;
    for (unsigned i = 0; i < w * h; ++i) {
      const double v = img.pixel(std::size_t(i));
      if (std::isnan(v)) ++nans;
      else if (v != kInf) sorted.push_back(v);
    }
    std::sort(sorted.begin(), sorted.end());
    // NaNs take part in the count but are kept out of the sort, because they break the ordering
    // that std::sort relies on.
    const std::size_t n = sorted.size() + nans;
    std::vector<double> expected;
    for (double p : fractions) {
      const auto k = std::size_t(double(n - 1) * p);
      // A rank past the numbers falls among the NaNs. In the mostly NaN case about 70 % are NaN,
      // so the median is already one.
      expected.push_back(k < sorted.size() ? sorted[k] : kNan);
    }
    const std::vector<double> got = img.percentiles(fractions);
    for (std::size_t i = 0; i < fractions.size(); ++i) {
      SCOPED_TRACE(fractions[i]);
      // The joint call and the single call must agree, and the fraction 0.5 takes the route
      // through median() as well.
      const double single = fractions[i] == 0.5 ? img.median() : img.percentile(fractions[i]);
      for (double value : {got[i], single}) {
        // NaN never equals itself, so EXPECT_EQ could not confirm an expected NaN.
        if (std::isnan(expected[i])) EXPECT_TRUE(std::isnan(value));
        else EXPECT_EQ(value, expected[i]);
      }
    }
  }
}

TEST(Image, StatisticsWithoutValuesGiveTheNullValue) {
  auto empty = imageOf(2, 1, {kInf, kInf});
  EXPECT_EQ(empty.mean(), 0);
  EXPECT_EQ(empty.median(), kInf);
  EXPECT_EQ(empty.percentile(0.3), kInf);
  EXPECT_EQ(empty.percentiles({0.1, 0.9}), (std::vector<double>{kInf, kInf}));
  Image<double> none;
  EXPECT_EQ(none.median(), kInf);
  // Without pixels the mode falls back to the middle of bin 0, which is 0.5 for width 1.
  EXPECT_EQ(none.mode(1), 0.5);
}

TEST(ImageRefusals, OperationsThatCannotRunAreRefused) {
  auto img = imageOf(3, 1, {1, 2, 3});
  using Refused = solarimage::SolarImageError;
  using testing::StrEq;
  EXPECT_THAT([&] { img.div(0); }, testing::ThrowsMessage<Refused>(StrEq("Error: Trying to divide pixels by 0")));
  EXPECT_THAT([&] { img.percentile(1.5); },
              testing::ThrowsMessage<Refused>(StrEq("Error: Percentiles must be values between 0 and 1")));
  // NaN compares false with both limits, so a check written as p < 0 || p > 1 would let it
  // through.
  EXPECT_THAT([&] { img.percentile(kNan); },
              testing::ThrowsMessage<Refused>(StrEq("Error: Percentiles must be values between 0 and 1")));
  EXPECT_THAT([&] { img.percentiles({0.5, -0.1}); },
              testing::ThrowsMessage<Refused>(StrEq("Error: Percentiles must be values between 0 and 1")));
  Image<double> out;
  // An even number of taps has no middle one to place on the output pixel.
  EXPECT_THAT([&] { out.convolveRows(img, {0.5f, 0.5f}); },
              testing::ThrowsMessage<Refused>(StrEq("Kernel width must be odd")));
}

// The bin number is value / width cut toward zero, and the mode is the middle of the fullest bin.
// For width 0.2, 0.5 gives 2.5, so bin 2 and the middle 0.5; -0.3 gives -1.5, so bin -1 and the
// middle -0.3. Cutting toward zero makes bin 0 twice as wide, from -w to w, though its reported
// middle is w / 2.
struct ModeCase {
  std::vector<double> values;
  double width;
  double expected;
};

TEST(Image, Mode) {
  const ModeCase cases[] = {
      {{0.1, 0.1, 0.3}, 0.2, 0.1},
      {{0.1, 0.3}, 0.2, 0.1},                   // a tie: the lower bin
      {{0.5, 0.5, 0.3, 0.3}, 0.2, 0.3},         // bins 1 and 2 tie: bin 1
      {{-0.5, -0.5, 0.3}, 0.2, -0.5},           // negative values have their own bins
      {{-0.1, -0.1, 0.3}, 0.2, 0.1},            // values above -w are cut to bin 0
      {{-0.3, -0.3, 0.1}, 0.2, -0.3},           // bin -1 holds (-2w, -w]
      {{kNan, kNan, -kInf, 0.3}, 0.2, 0.3},     // non-finite values have no bin
      {{1e300, 1e300, 0}, 1e-300, 0.5e-300},    // a bin number beyond 64 bits is skipped
      {{0, 1e12, 1e12}, 1, 1e12 + 0.5},         // a wide spread stays bounded
      {{2.5, 2.5, 2.5}, 0, 2.5},                // derived width 0: the common value
      {{kInf}, 0, 0},
  };
  for (const auto& c : cases) {
    const auto img = imageOf(unsigned(c.values.size()), 1, c.values);
    EXPECT_DOUBLE_EQ(img.mode(c.width), c.expected) << c.values[0] << " width " << c.width;
  }
  // Derived width: 2 % of the standard deviation.
  std::vector<double> values(1000);
  // 600 pixels sit at 50 and the rest spread from 600 to 999. The standard deviation is about 374,
  // so a bin is about 7.5 wide; 50 falls into bin 6, whose middle is near 48.7. The tolerance of
  // 10 allows for this offset.
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = i < 600 ? 50.0 : double(i);
  const auto img = imageOf(1000, 1, values);
  const double m = img.mode();
  EXPECT_NEAR(m, 50.0, 10.0);
  EXPECT_TRUE(std::isfinite(m));
}

TEST(Image, BinomialKernel) {
  const auto k4 = binomialKernel(4);
  // The argument is the order, one less than the number of taps: 1 4 6 4 1 divided by 2^4. These
  // fractions are exact in float, so plain equality works.
  EXPECT_EQ(k4, (std::vector<float>{1 / 16.f, 4 / 16.f, 6 / 16.f, 4 / 16.f, 1 / 16.f}));
  EXPECT_EQ(binomialKernel(0), std::vector<float>{1.f});
  // 171! no longer fits a double, so taps built from plain factorials would turn to infinity or
  // NaN from there on. At 2000 even 2^n overflows, and the outermost taps are too small for a
  // float.
  for (unsigned n : {170u, 172u, 400u, 2000u}) {
    const auto k = binomialKernel(n);
    ASSERT_EQ(k.size(), n + 1);
    double sum = 0;
    for (float t : k) {
      ASSERT_TRUE(std::isfinite(t)) << n;
      sum += t;
    }
    EXPECT_NEAR(sum, 1.0, 1e-5) << n;
    EXPECT_EQ(k.front(), k.back());
    EXPECT_EQ(k[n / 2 - 3], k[n / 2 + 3]);
    EXPECT_GT(k[n / 2], k[n / 2 - 1]);
  }
}

TEST(Image, BinomialSmoothing) {
  Image<double> img(9, 9);
  for (unsigned i = 0; i < 81; ++i) img.pixel(std::size_t(i)) = 0;
  // 256 is 16 * 16, the divisor of the two passes together, so the outputs are whole numbers: the
  // centre gets 6 * 6 = 36.
  img.pixel(4, 4) = 256;
  Image<double> smooth;
  smooth.binomialSmoothing(4, &img);
  ASSERT_EQ(smooth.width(), 9u);
  const double taps[5] = {1, 4, 6, 4, 1};
  for (unsigned y = 0; y < 9; ++y) {
    for (unsigned x = 0; x < 9; ++x) {
      const bool frame = x < 2 || y < 2 || x > 6 || y > 6;
      const int dx = int(x) - 4, dy = int(y) - 4;
      const double expected = (frame || std::abs(dx) > 2 || std::abs(dy) > 2) ? 0 : taps[dx + 2] * taps[dy + 2];
      EXPECT_EQ(smooth.pixel(x, y), expected) << x << "," << y;
    }
  }
  // Width 5 uses the same kernel; width 1 changes nothing.
  Image<double> five;
  five.binomialSmoothing(5, &img);
  EXPECT_EQ(five.pixel(4, 4), 36);
  Image<double> same(img);
  same.binomialSmoothing(1);
  EXPECT_EQ(same.pixel(4, 4), 256);
  // In place.
  img.binomialSmoothing(4);
  EXPECT_EQ(img.pixel(4, 4), 36);
  EXPECT_EQ(img.pixel(0, 4), 0);
}

TEST(Image, KernelLongerThanImageGivesZeros) {
  auto img = ramp(3, 3);
  Image<double> out;
  // Seven taps need three pixels on either side, so a row of three has no position where the
  // kernel fits. The same output image is reused throughout, so old contents must be cleared too.
  out.convolveRows(img, binomialKernel(6));
  for (unsigned i = 0; i < 9; ++i) EXPECT_EQ(out.pixel(std::size_t(i)), 0);
  out.convolveColumns(img, binomialKernel(10));
  for (unsigned i = 0; i < 9; ++i) EXPECT_EQ(out.pixel(std::size_t(i)), 0);
  // Half the kernel fits, the whole does not.
  auto wider = ramp(5, 5);
  out.convolveRows(wider, binomialKernel(6));
  for (unsigned i = 0; i < 25; ++i) EXPECT_EQ(out.pixel(std::size_t(i)), 0) << i;
  out.convolveColumns(wider, binomialKernel(6));
  for (unsigned i = 0; i < 25; ++i) EXPECT_EQ(out.pixel(std::size_t(i)), 0) << i;
}

TEST(Image, ConvolutionReversesTheKernel) {
  // A true convolution: an impulse reproduces the kernel in its own order.
  auto img = imageOf(5, 1, {0, 0, 1, 0, 0});
  Image<double> out;
  // A correlation, which does not flip the kernel, would give 3, 2, 1 instead. The end pixels stay
  // 0 because the kernel would hang over the border.
  out.convolveRows(img, {1.f, 2.f, 3.f});
  EXPECT_EQ(out.pixel(std::size_t(0)), 0);
  EXPECT_EQ(out.pixel(std::size_t(1)), 1);
  EXPECT_EQ(out.pixel(std::size_t(2)), 2);
  EXPECT_EQ(out.pixel(std::size_t(3)), 3);
  EXPECT_EQ(out.pixel(std::size_t(4)), 0);
}

TEST(Image, Interpolation) {
  auto img = ramp(4, 3);
  // Coordinates left of the image are pulled to column 0.
  EXPECT_EQ(img.interpolate(-3.f, 0.5f), img.interpolate(0.f, 0.5f));
  EXPECT_DOUBLE_EQ(img.interpolate(0.f, 0.5f), 5.0);
  // The right edge samples at width - 1.001.
  const float edge = static_cast<float>(4 - 1.001);
  EXPECT_EQ(img.interpolate(3.f, 0.f), img.interpolate(edge, 0.f));
  // Stopping short of 3 keeps the right-hand neighbour inside the row: 0.001 * 2 + 0.999 * 3 =
  // 2.999.
  EXPECT_NEAR(img.interpolate(3.f, 0.f), 2.999, 1e-5);
  // NaN passes no comparison, yet must not become an index; it ends at the right edge.
  EXPECT_EQ(img.interpolate(std::nanf(""), 0.f), img.interpolate(edge, 0.f));
  EXPECT_DOUBLE_EQ(img.interpolate(RealPixLoc(1.5, 1.25)), 14.0);
  Image<unsigned> labels(2, 1);
  labels.pixel(0u, 0u) = 10;
  labels.pixel(1u, 0u) = 20;
  EXPECT_EQ(labels.interpolate(0.75f, 0.f), 17u);  // 17.5 cut toward zero
  Image<double> empty;
  EXPECT_EQ(empty.interpolate(0.f, 0.f), kInf);
}

TEST(Image, InterpolationAtGridPointsIgnoresZeroWeights) {
  // An infinite null right of and below the sampled pixel.
  auto img = imageOf(3, 3, {1, 2, kInf, 4, 5, kInf, kInf, kInf, kInf});
  EXPECT_EQ(img.interpolate(0.f, 0.f), 1);
  // The neighbours right and below have weight 0 here, but 0 times infinity is NaN, so they have
  // to be left out of the sum and not merely weighted.
  EXPECT_EQ(img.interpolate(1.f, 1.f), 5);
  EXPECT_EQ(img.interpolate(1.f, 0.f), 2);
  EXPECT_EQ(img.interpolate(0.5f, 0.f), 1.5);
  EXPECT_EQ(img.interpolate(1.5f, 0.f), kInf);  // a real neighbour that is null still counts
  // One-pixel-wide images never reach a neighbour outside the row.
  auto column = imageOf(1, 3, {7, 8, 9});
  // For a width of 1 the edge limit of width - 1.001 is negative, so the sample still has to land
  // on column 0.
  EXPECT_EQ(column.interpolate(0.f, 1.f), 8);
  EXPECT_EQ(column.interpolate(5.f, 0.5f), 7.5);
  auto single = imageOf(1, 1, {3});
  EXPECT_EQ(single.interpolate(10.f, 10.f), 3);
}

TEST(Image, TransformShiftRotateScale) {
  auto img = ramp(4, 3);
  Image<double> moved;
  // A shift of (1, 0) moves the content right: output column x reads column x - 1, and column 0
  // has no source, hence null.
  moved.transform(RealPixLoc(1.5, 1), 0, RealPixLoc(1, 0), 1, &img);
  ASSERT_EQ(moved.width(), 4u);
  for (unsigned y = 0; y < 3; ++y) {
    EXPECT_EQ(moved.pixel(0, y), kInf);
    // The last row samples at height - 1.001.
    for (unsigned x = 1; x < 4; ++x) EXPECT_NEAR(moved.pixel(x, y), img.pixel(x - 1, y), 0.011) << x << "," << y;
  }
  // A quarter turn about the centre of a 3 x 3 image, in place.
  auto square = imageOf(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  // Output (1, 0) reads source (0, 1), which holds 4, and output (2, 1) reads source (1, 0), which
  // holds 2. The source must survive until the last output pixel is computed.
  square.transform(RealPixLoc(1, 1), 90, RealPixLoc(0, 0), 1);
  EXPECT_NEAR(square.pixel(1u, 1u), 5, 1e-4);
  EXPECT_NEAR(square.pixel(1u, 0u), 4, 1e-2);
  EXPECT_NEAR(square.pixel(2u, 1u), 2, 1e-2);
  // Scale 0: everything null.
  auto zero = ramp(2, 2);
  zero.transform(RealPixLoc(0, 0), 0, RealPixLoc(0, 0), 0);
  for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(zero.pixel(std::size_t(i)), kInf);
}

TEST(Image, UnsignedOperations) {
  Image<unsigned> map(4, 1);
  map.fill(3);
  map.pixel(2u, 0u) = 5;
  Image<unsigned> binary(map);
  // Pixels equal to the argument become 1 and the others the null value, not 0.
  binary.binarize(3);
  EXPECT_EQ(binary.pixel(std::size_t(0)), 1u);
  EXPECT_EQ(binary.pixel(std::size_t(2)), 4294967295u);
  map.binarize(5);
  EXPECT_EQ(map.pixel(std::size_t(2)), 1u);
  EXPECT_EQ(map.pixel(std::size_t(0)), 4294967295u);
}

TEST(Image, DrawCircle) {
  Image<unsigned> img(11, 11);
  img.fill(0);
  img.drawCircle(PixLoc(5, 5), 2, 9);
  std::set<std::pair<unsigned, unsigned>> set;
  for (unsigned y = 0; y < 11; ++y)
    for (unsigned x = 0; x < 11; ++x)
      if (img.pixel(x, y) == 9) set.insert({x, y});
  // The exact pixel set is pinned. The left and right sides are three pixels tall, while top and
  // bottom are single pixels at (5, 3) and (5, 7).
  const std::set<std::pair<unsigned, unsigned>> expected{{7, 5}, {3, 5}, {7, 6}, {3, 6}, {7, 4}, {3, 4}, {5, 7}, {5, 3}};
  EXPECT_EQ(set, expected);
  Image<unsigned> dot(3, 3);
  dot.fill(0);
  dot.drawCircle(PixLoc(1, 1), 0, 4);
  // A negative radius draws nothing, so the 4 from the radius 0 call stays.
  dot.drawCircle(PixLoc(1, 1), -1, 5);
  EXPECT_EQ(dot.pixel(1u, 1u), 4u);
  EXPECT_EQ(std::count(dot.data(), dot.data() + 9, 4u), 1);
  // Crossing every border writes only inside.
  Image<unsigned> small(3, 3);
  small.fill(0);
  small.drawCircle(PixLoc(0, 0), 5, 1);
  small.drawCircle(PixLoc(2, 2), 2, 1);
  // (2, 0) is the topmost point of the second circle, two rows above (2, 2); the first circle lies
  // wholly outside.
  EXPECT_EQ(small.pixel(2u, 0u), 1u);
}

TEST(Image, FitsRoundTrip) {
  TempFolder dir;
  const std::string path = dir.file("img.fits");
  auto img = imageOf(3, 2, {1, kInf, 3, kNan, 5, -6});
  {
    // The writer lives in its own block, so the file is closed before it is opened again for
    // reading.
    FitsFile f(path, FitsFile::create);
    img.writeFits(f, FitsFile::read, "INTENSITY");
    ASSERT_TRUE(f.close());
  }
  FitsFile f(path);
  Image<double> back;
  back.readFits(f);
  ASSERT_TRUE(f.isGood());
  EXPECT_EQ(back.width(), 3u);
  EXPECT_EQ(back.numberPixels(), 6u);
  EXPECT_EQ(back.pixel(std::size_t(1)), kInf);
  EXPECT_EQ(back.pixel(std::size_t(3)), kInf);  // NaN reads back as the null value
  EXPECT_EQ(back.pixel(std::size_t(5)), -6);
}
