// Cross-checks against an independent implementation: scipy/numpy results on
// shared data, astropy reading our files and our reading of astropy's files.
// Skipped when /usr/bin/python3 lacks numpy, scipy or astropy.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "FitsFile.hpp"
#include "FitsHeader.hpp"
#include "Image.hpp"
#include "Utilities.hpp"
#include "test_support.hpp"

using namespace solarimage;

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Runs a helper script; returns its exit status and collects its output.
int runScript(const std::string& script, const std::string& arguments, std::string& output) {
  // Stderr is merged into stdout, so a Python traceback ends up in the output that the tests print
  // on failure. The shell splits the arguments at blanks, which is how callers pass several paths
  // in one string.
  const std::string command =
      "/usr/bin/python3 " + std::string(SOLARIMAGE_TEST_SCRIPTS) + "/" + script + " " + arguments + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  // pclose gives the wait status, not the plain exit code: on Linux a script that exits with 1
  // yields 256. Callers should only compare the result with 0.
  return ::pclose(pipe);
}

class Reference : public testing::Test {
protected:
  // A skip in SetUp also keeps the test body from running, so no test reaches runScript without
  // the modules. The check starts a Python interpreter for each test.
  void SetUp() override {
    if (!pythonHas("numpy, scipy, astropy")) GTEST_SKIP() << "python3 with numpy, scipy and astropy is not available";
  }
  TempFolder dir;
};

}  // namespace

TEST_F(Reference, SmoothingInterpolationAndQuantileAgreeWithScipy) {
  const unsigned w = 64, h = 48;
  Image<double> image(w, h);
  std::mt19937 random(11);
  std::uniform_real_distribution<double> uniform(-50, 400);
  for (unsigned i = 0; i < w * h; ++i) image.pixel(std::size_t(i)) = uniform(random);
  {
    // The inner block ends before the script starts, so the file is closed and complete on disk
    // when Python opens it.
    FitsFile f(dir.file("input.fits"), FitsFile::create);
    image.writeFits(f);
    ASSERT_TRUE(f.close());
  }
  // An order of 6 makes c equal to 3 below, so the comparison covers x from 3 to 60 and y from 3
  // to 44 and leaves out a border of three pixels.
  const int order = 6;
  std::string output;
  ASSERT_EQ(runScript("reference_ops.py", dir.path().string() + " " + std::to_string(order), output), 0) << output;

  FitsFile f(dir.file("smooth.fits"));
  Image<double> expected;
  expected.readFits(f);
  ASSERT_TRUE(f.isGood());
  Image<double> smooth;
  smooth.binomialSmoothing(order, &image);
  const unsigned c = order / 2;
  // The tolerance is absolute near zero and relative for large values: 1e-4 for an expected 0,
  // about 0.04 for an expected 400.
  for (unsigned y = c; y < h - c; ++y)
    for (unsigned x = c; x < w - c; ++x)
      ASSERT_NEAR(smooth.pixel(x, y), expected.pixel(x, y), 1e-4 * (1 + std::fabs(expected.pixel(x, y))))
          << x << "," << y;

  std::vector<double> xs, ys, vs;
  f.moveTo("POINTS").readColumn("X", xs).readColumn("Y", ys).readColumn("V", vs);
  ASSERT_TRUE(f.isGood());
  ASSERT_EQ(xs.size(), vs.size());
  // Without a lower bound on the row count an empty table would let the loop below pass without
  // testing anything.
  ASSERT_GT(xs.size(), 400u);
  // Neighbouring pixels can differ by hundreds, so a point that visibly changes in the cast to
  // float would miss the 1e-9 tolerance. The points in the table have to survive that cast.
  for (std::size_t i = 0; i < xs.size(); ++i)
    ASSERT_NEAR(image.interpolate(float(xs[i]), float(ys[i])), vs[i], 1e-9 * (1 + std::fabs(vs[i])))
        << xs[i] << "," << ys[i];

  std::vector<double> ps, qs;
  f.moveTo("QUANTILES").readColumn("P", ps).readColumn("V", qs);
  ASSERT_TRUE(f.isGood());
  ASSERT_EQ(ps.size(), qs.size());
  for (std::size_t i = 0; i < ps.size(); ++i) {
    // quantile may reorder the sequence it gets, so each probability works on a fresh copy and the
    // image keeps its pixel order. Exact equality is fair because the result is an element of the
    // data, not an interpolated value.
    std::vector<double> values(image.data(), image.data() + image.numberPixels());
    EXPECT_EQ(quantile(values, ps[i]), qs[i]) << ps[i];
    EXPECT_EQ(image.percentile(ps[i]), qs[i]) << ps[i];
  }
}

TEST_F(Reference, AstropyReadsOurLayout) {
  const std::string plain = dir.file("plain.fits"), compressed = dir.file("compressed.fits"),
                    tables = dir.file("tables.fits");
  {
    Image<double> image(4, 3);
    // Each value encodes its position, for example 12.5 at x = 2, y = 1, so swapped axes or a
    // flipped row order would show.
    for (unsigned y = 0; y < 3; ++y)
      for (unsigned x = 0; x < 4; ++x) image.pixel(x, y) = 10.0 * y + x + 0.5;
    FitsHeader header;
    header.set("DATE-OBS", "2024-05-01");
    // Digits stored as text must stay text, since a reader that took this for a number would lose
    // the leading zeros.
    header.set("CODE", "007");
    header.set("COUNT", 3000u);
    header.set("CDELT1", 0.6);
    FitsFile f(plain, FitsFile::create);
    image.writeFits(f, FitsFile::read, "INTENSITY");
    f.writeHeader(header);
    ASSERT_TRUE(f.close());
  }
  {
    Image<unsigned> map(3, 2);
    map.fill(0);
    // The largest 32-bit unsigned value does not fit a signed 32-bit integer, so it tests how
    // unsigned pixels are stored.
    map.pixel(0u, 0u) = 4294967295u;
    map.pixel(2u, 1u) = 7;
    FitsFile f(compressed, FitsFile::create);
    map.writeFits(f, FitsFile::compress, "CoronalHoleMap");
    ASSERT_TRUE(f.close());
  }
  {
    FitsFile f(tables, FitsFile::create);
    // FITS does not allow a table as the first HDU, so a one-pixel image is written ahead of the
    // tables.
    Image<unsigned> one(1, 1);
    one.fill(0);
    one.writeFits(f);
    // The strings have lengths 1, 6 and 0, so the text column must hold the longest one and still
    // give back the short and empty ones.
    f.createTable("Regions", 3)
        .writeColumn("ID", std::vector<unsigned>{0, 1, 4294967295u})
        .writeColumn("AREA", std::vector<double>{1.5, 2.5, 0})
        .writeColumn("HEKID", std::vector<std::string>{"a", "abcdef", ""});
    // The table starts with zero rows, and writing the column has to make room for the two points.
    f.createTable("ChainCodes", 0).writeColumn("3", std::vector<PixLoc>{PixLoc(0, 1), PixLoc(4, 5)});
    ASSERT_TRUE(f.close());
  }
  std::string output;
  EXPECT_EQ(runScript("check_layout.py", plain + " " + compressed + " " + tables, output), 0) << output;
}

TEST_F(Reference, WeReadAstropyFiles) {
  std::string output;
  ASSERT_EQ(runScript("write_foreign.py", dir.path().string(), output), 0) << output;
  const double inf = std::numeric_limits<double>::infinity();
  {
    FitsFile f(dir.file("scaled.fits"));
    Image<double> img;
    img.readFits(f);
    ASSERT_TRUE(f.isGood());
    const double expected[6] = {100, 102, inf, 120, 90, 114};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(img.pixel(std::size_t(i)), expected[i]) << i;
  }
  {
    FitsFile f(dir.file("nan.fits"));
    Image<double> img;
    img.readFits(f);
    ASSERT_TRUE(f.isGood());
    EXPECT_EQ(img.pixel(std::size_t(0)), 1.5);
    // Comparing with infinity also rules out NaN, because NaN equals nothing.
    EXPECT_EQ(img.pixel(std::size_t(1)), inf);
  }
  {
    FitsFile f(dir.file("rice.fits"));
    Image<unsigned> labels;
    labels.readFits(f);
    ASSERT_TRUE(f.isGood());
    ASSERT_EQ(labels.width(), 50u);
    ASSERT_EQ(labels.height(), 40u);
    // The labels run from -3 to 13. Pixel 0 holds -3, which is 4294967293 in the unsigned image,
    // and the cast to int brings the sign back.
    for (unsigned i = 0; i < 2000; ++i) ASSERT_EQ(int(labels.pixel(std::size_t(i))), int(i % 17) - 3) << i;
    FitsHeader header;
    f.readHeader(header);
    // These keywords describe how the compressed image is stored, not the image itself, so
    // readHeader must leave them out.
    EXPECT_FALSE(header.has("EXTNAME"));
    EXPECT_FALSE(header.has("ZCMPTYPE"));
  }
  {
    FitsFile f(dir.file("cube.fits"));
    // The image starts as 2 by 2 so that the width check below can tell that a refused cube leaves
    // it unchanged. The refusal is only printed, and the file stays good.
    Image<double> img(2, 2);
    CaptureStderr();
    img.readFits(f);
    EXPECT_EQ(GetCapturedStderr(), "Error : image is not 2D \n");
    EXPECT_TRUE(f.isGood());
    EXPECT_EQ(img.width(), 2u);
  }
  {
    FitsFile f(dir.file("header.fits"));
    FitsHeader header;
    f.readHeader(header);
    ASSERT_TRUE(f.isGood());
    EXPECT_EQ(header.get("DATE-OBS"), "2024-05-01T00:00:12.340");
    // The time counts whole seconds since 1970, so the .340 is dropped and 12 s past midnight
    // gives 1714521600 + 12.
    EXPECT_EQ(isoDateToTime(header.get("DATE-OBS")), 1714521612);
    EXPECT_DOUBLE_EQ(header.get<double>("CDELT1"), 0.6);
    EXPECT_EQ(header.comment("CDELT1"), "[arcsec/pix]");
    EXPECT_EQ(header.get<int>("NUMBER"), 42);
    EXPECT_EQ(header.get<int>("SOLAR LONG NAME"), 7);
    // A long string is read card by card: the first part, with its "&".
    const std::string text = header.get("LONGTEXT");
    EXPECT_EQ(text.substr(0, 10), "word word ");
    EXPECT_EQ(text.back(), '&');
  }
}
