// EUVImage names and the preprocessing chain, with the annulus limb correction.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "EUVImage.hpp"
#include "HMIImage.hpp"
#include "SolarImageError.hpp"

using namespace solarimage;

namespace {

// Makes the header member reachable, so that a test can set cards by hand without going through a
// file.
struct OpenEUV : EUVImage {
  using EUVImage::EUVImage;
  using EUVImage::header;
};

// 201 x 201, centre (100, 100), radius 80; pixel value v everywhere.
OpenEUV uniform(double v = 10.0) {
  OpenEUV image(201, 201);
  SolarWcs& w = image.getWCS();
  w.setSunCenter(100, 100);
  w.setSunRadius(80);
  w.setCDelt(2.4, 2.4);
  // The cast picks the overload that takes one running index; two unsigned arguments pick the x, y
  // overload.
  for (unsigned i = 0; i < image.numberPixels(); ++i) image.pixel(std::size_t(i)) = v;
  return image;
}

// The centre 100 and radius 80 repeat the values set in uniform() and must change together with
// them.
double radiusOf(unsigned x, unsigned y) { return std::hypot(x - 100.0, y - 100.0) / 80.0; }

// Largest radius (in solar radii) of a non-null pixel.
double outermost(const EUVImage& image) {
  // Stays 0 when the image holds no finite pixel, which the lower bound in the NAR test would then
  // catch.
  double r = 0;
  for (unsigned y = 0; y < image.height(); ++y)
    for (unsigned x = 0; x < image.width(); ++x)
      if (std::isfinite(image.pixel(x, y))) r = std::max(r, radiusOf(x, y));
  return r;
}

}  // namespace

TEST(EUVImage, NamesCarryTheWavelength) {
  OpenEUV image(4, 4);
  image.header.set("INSTRUME", "AIA");
  image.header.set("WAVELNTH", 171.9);
  image.header.set("CRPIX1", 2.0);
  image.header.set("CRPIX2", 2.0);
  image.header.set("R_SUN", 2.0);
  image.getWCS().setDateObs("2020-01-01T00:00:00");
  // What loading prints is captured and dropped, so the test does not depend on its wording.
  testing::internal::CaptureStderr();
  image.loadHeaderFields();
  testing::internal::GetCapturedStderr();
  // The wavelength 171.9 is cut to 171 and not rounded to 172.
  EXPECT_EQ(image.channel(), "AIA_171");
  EXPECT_EQ(image.label(), "AIA 171\u00C5 2020-01-01T00:00:00");
  // No exposure card was set above, so 1.0 is the value used in its absence; dividing by it
  // changes nothing.
  EXPECT_EQ(image.exposureTime(), 1.0);
  EXPECT_EQ(image.getALCParameters(), (std::vector<double>{0.70, 0.95, 1.08, 1.12}));
  EXPECT_EQ(image.colorTable().size(), 256u * 3);
}

TEST(EUVImage, BaseColourTableSegments) {
  const std::vector<uint8_t> t = EUVImage().colorTable();
  // An entry occupies three consecutive bytes, so entry e starts at 3 * e.
  auto rgb = [&t](int e) { return std::vector<int>{t[3 * e], t[3 * e + 1], t[3 * e + 2]}; };
  EXPECT_EQ(rgb(0), (std::vector<int>{0, 0, 0}));
  // The first segment is not a straight ramp: linear steps up to 255 at entry 63 would give 16 at
  // entry 4, not 4.
  EXPECT_EQ(rgb(4), (std::vector<int>{0, 4, 4}));
  EXPECT_EQ(rgb(63), (std::vector<int>{0, 255, 255}));
  EXPECT_EQ(rgb(127), (std::vector<int>{0, 0, 255}));
  EXPECT_EQ(rgb(191), (std::vector<int>{255, 0, 255}));
  EXPECT_EQ(rgb(254), (std::vector<int>{255, 0, 0}));
  // The last entry repeats its neighbour, so the final segment already ends at 254.
  EXPECT_EQ(rgb(255), (std::vector<int>{255, 0, 0}));
}

// A later and larger factor cannot bring back pixels that an earlier one made null, and NAR
// without a value cuts at one solar radius.
TEST(Preprocessing, NarKeepsTheSmallestFactor) {
  struct Case {
    const char* steps;
    double outermost;
  } cases[] = {{"NAR=0.95", 0.95}, {"NAR=0.95,NAR=1.1", 0.95}, {"NAR=0.9,NAR", 0.9}, {"NAR", 1.0}};
  for (const Case& c : cases) {
    OpenEUV image = uniform();
    image.applyPreprocessing(c.steps);
    EXPECT_LE(outermost(image), c.outermost) << c.steps;
    // Neighbouring pixels are 1/80 = 0.0125 radii apart, so some pixel on the axis lies within
    // 0.02 of the cut. Without this bound an image that lost too much would pass.
    EXPECT_GT(outermost(image), c.outermost - 0.02) << c.steps;
  }
}

TEST(Preprocessing, LimbCorrectionFadesBetweenTheParameters) {
  // Rim darker than the disk: the correction brings it up, weighted by radius.
  OpenEUV image = uniform();
  for (unsigned y = 0; y < 201; ++y)
    for (unsigned x = 0; x < 201; ++x)
      if (radiusOf(x, y) > 0.7) image.pixel(x, y) = 5;
  const OpenEUV before = image;
  // NAR lowers the outer radius of the correction to 0.95, so the fade spans 0.70 to 0.95 and no
  // second fade outside the limb comes into play.
  image.applyPreprocessing("NAR=0.95,ALC");
  for (unsigned y = 0; y < 201; ++y)
    for (unsigned x = 0; x < 201; ++x) {
      const double r = radiusOf(x, y);
      if (r > 0.95) {
        // Pixels cut by NAR are null, which is stored as infinity, and the correction must leave
        // them so.
        ASSERT_TRUE(std::isinf(image.pixel(x, y)));
      } else if (r <= 0.70) {
        ASSERT_EQ(image.pixel(x, y), before.pixel(x, y));
      } else {
        // new = w * 5 * 10 / 5 + (1 - w) * 5, with the sine fade between 0.70 and 0.95.
        const double w = (1 + std::sin(3.141592653589793 * (r - 0.825) / 0.25)) / 2;
        // The inner median is 10 and the ring value is 5. The weight runs from 0 at 0.70 to 1 at
        // 0.95, so the pixel climbs from 5 to 10 and reaches 7.5 at 0.825.
        ASSERT_NEAR(image.pixel(x, y), 5 + 5 * w, 1e-9) << x << "," << y;
      }
    }
  // Halfway through the fade the weight is one half.
  EXPECT_NEAR((1 + std::sin(3.141592653589793 * (0.825 - 0.825) / 0.25)) / 2, 0.5, 1e-12);
}

TEST(Preprocessing, LimbCorrectionAloneReachesTheLastParameter) {
  OpenEUV image = uniform();
  for (unsigned y = 0; y < 201; ++y)
    for (unsigned x = 0; x < 201; ++x)
      if (radiusOf(x, y) > 0.7) image.pixel(x, y) = 5;
  image.applyPreprocessing("ALC");
  EXPECT_NEAR(image.pixel(100u + 86u, 100u), 10, 1e-9);   // 1.075 radii: full weight
  EXPECT_EQ(image.pixel(100u + 92u, 100u), 5);            // 1.15 radii: beyond p3

  // An outer radius equal to the inner one (NAR at p0) leaves no ring: nothing changes.
  OpenEUV flat = uniform();
  for (unsigned y = 0; y < 201; ++y)
    for (unsigned x = 0; x < 201; ++x)
      if (radiusOf(x, y) > 0.5) flat.pixel(x, y) = 5;
  // Both pixels checked below lie inside 0.7 radii, so NAR does not null them and a change could
  // only come from the correction.
  flat.applyPreprocessing("NAR=0.7,ALC");
  EXPECT_EQ(flat.pixel(100u + 55u, 100u), 5);  // 0.6875 radii
  EXPECT_EQ(flat.pixel(100u, 100u), 10);
}

TEST(Preprocessing, StepsAndValues) {
  OpenEUV image = uniform();
  image.pixel(0u, 0u) = -5;
  image.pixel(1u, 0u) = 20;
  image.applyPreprocessing("ThrMax=10");
  // A maximum on its own also lifts values at the low end: -5 becomes the smallest positive normal
  // double, which still has a logarithm.
  EXPECT_EQ(image.pixel(0u, 0u), 2.2250738585072014e-308);
  EXPECT_EQ(image.pixel(1u, 0u), 10);

  OpenEUV log = uniform(std::exp(2.0));
  // A blank before a step name is accepted, whereas a blank after it makes the name unknown, as
  // the refusal cases show. The logarithm of e^2 is 2, and the exposure division leaves it there.
  log.applyPreprocessing(" TakeLog,DivExpTime");
  EXPECT_NEAR(log.pixel(5u, 5u), 2.0, 1e-12);

  OpenEUV median = uniform(4.0);
  median.pixel(3u, 3u) = 100;
  // One outlier does not move the median of 4, so the pixels become 4 / 4 = 1 and 100 / 4 = 25.
  // The threshold runs second and lifts the 1 to 2; in the opposite order the result would stay 1.
  median.applyPreprocessing("DivMedian,ThrMin=2");
  EXPECT_EQ(median.pixel(5u, 5u), 2);
  EXPECT_EQ(median.pixel(3u, 3u), 25);
}

TEST(Preprocessing, SmoothWidthComesFromTheScale) {
  // Smooth=6 with cdelt2 = 2.4: width 3, a kernel of 3 taps (frame of 1 zero pixel).
  OpenEUV image = uniform(8.0);
  image.getWCS().setCDelt(2.4, 2.4);
  image.applyPreprocessing("Smooth=6");
  // 6 / 2.4 = 2.5 gives the width 3. The left and the bottom edge are both checked, so a pass that
  // skipped one direction would show.
  EXPECT_EQ(image.pixel(0u, 50u), 0);
  EXPECT_EQ(image.pixel(1u, 50u), 8);
  EXPECT_EQ(image.pixel(50u, 0u), 0);

  // A negative value gives a width below 1: nothing is smoothed.
  OpenEUV negative = uniform(8.0);
  negative.getWCS().setCDelt(2.4, 2.4);
  negative.applyPreprocessing("Smooth=-6");
  EXPECT_EQ(negative.pixel(0u, 50u), 8);
  EXPECT_EQ(negative.pixel(50u, 0u), 8);
}

TEST(PreprocessingRefusals, StepsThatCannotRunAreRefused) {
  struct Case {
    const char* steps;
    const char* message;
  } cases[] = {
      {"TakeLog ", "Error: Unknown preprocessing step TakeLog "},
      {"ThrMin", "Error: No value specified for threshold preprocessing stepThrMin"},
      {"ThrMaxPer", "Error: No value specified for threshold preprocessing stepThrMaxPer"},
      {"Smooth", "Error: No value specified for smoothing preprocessing stepSmooth"},
      {"ThrMinPer=150", "Error: Percentiles must be values between 0 and 1"},
      // An outer radius below the inner one would make a negative ring count.
      {"NAR=0.5,ALC", "Error: Invalid annulus limb correction radii"},
  };
  for (const Case& c : cases) {
    // The image is built inside the lambda, so a case starts from fresh pixels. The message is
    // matched as a substring, and the step name follows the word "step" without a blank.
    EXPECT_THAT(
        [&] {
          OpenEUV image = uniform();
          image.applyPreprocessing(c.steps);
        },
        testing::ThrowsMessage<solarimage::SolarImageError>(testing::HasSubstr(c.message)))
        << c.steps;
  }
}

TEST(PreprocessingRefusals, HmiDefaultLimbParametersAreRefused) {
  // The all-zero HMI parameters leave no inner disk to take a median from.
  EXPECT_THAT(
      [] {
        HMIImage image;
        image.resize(201, 201);
        image.getWCS().setSunCenter(100, 100);
        image.getWCS().setSunRadius(80);
        for (unsigned i = 0; i < image.numberPixels(); ++i) image.pixel(std::size_t(i)) = 1;
        // The same steps run on an EUVImage in the fading test above, so the refusal comes from
        // the parameters of this class.
        image.applyPreprocessing("NAR=0.95,ALC");
      },
      testing::ThrowsMessage<solarimage::SolarImageError>(testing::HasSubstr("Error: Invalid annulus limb correction radii")));
  // A valid annulus whose inner disk holds only null pixels is refused too.
  EXPECT_THAT(
      [] {
        // Infinity is the null value, so the radii are acceptable and the median is what has no
        // input.
        OpenEUV image = uniform(std::numeric_limits<double>::infinity());
        annulusLimbCorrection(image, 0.95, 0.7);
      },
      testing::ThrowsMessage<solarimage::SolarImageError>(testing::HasSubstr("no pixel inside the inner radius")));
}

TEST(PreprocessingRefusals, TooFewLimbParameters) {
  EXPECT_THAT([] { OpenEUV(2, 2).setALCParameters({1, 2, 3}); },
              testing::ThrowsMessage<solarimage::SolarImageError>(testing::HasSubstr("Error setting the ALC parameters, at least 4 must be provided.")));
}
