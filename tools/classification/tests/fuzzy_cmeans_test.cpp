/*
 * Runs the clustering on weighted points and checks the centres it returns, or the error text,
 * which is empty on success and filled on refusal. The remaining cases cover the two text forms:
 * reading a bin size pair and printing a centre. Each case builds its own input and shares no
 * state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Classification.hpp"
#include "FuzzyCMeans.hpp"

namespace {

using namespace classification;

// Four blobs given out of order, each a 7 x 7 grid of points around its mean
// with counts falling off from the middle.
TEST(FuzzyCMeans, FindsFourBlobsInAscending193Order) {
  const Point2 means[4] = {{5.0, 2.0}, {1.0, 1.0}, {7.0, 6.0}, {3.0, 5.0}};
  const double counts[4] = {400, 2000, 50, 900};
  std::vector<Point2> points;
  std::vector<double> weights;
  for (int k = 0; k < 4; ++k)
    for (int i = -3; i <= 3; ++i)
      for (int j = -3; j <= 3; ++j) {
        // Each grid reaches 0.15 from its mean, while the closest two means are about 3.6 apart,
        // so the blobs never touch.
        points.push_back({means[k].a + 0.05 * i, means[k].b + 0.05 * j});
        weights.push_back(counts[k] / (1 + i * i + j * j));
      }
  const FcmResult r = fuzzyCMeans(points, weights);
  ASSERT_EQ(r.error, "");
  ASSERT_EQ(r.centres.size(), 4u);
  const Point2 expected[4] = {{1, 1}, {3, 5}, {5, 2}, {7, 6}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(r.centres[k].a, expected[k].a, 0.01) << k;
    EXPECT_NEAR(r.centres[k].b, expected[k].b, 0.01) << k;
  }
  // Index 3 is the centre near (7, 6), the last in ascending order of a.
  EXPECT_EQ(nearestCentre({6.8, 5.9}, r.centres), 3u);
}

TEST(FuzzyCMeans, RefusesTooFewPointsAndNonFiniteCentres) {
  EXPECT_NE(fuzzyCMeans({{0, 0}, {1, 1}, {2, 2}}, {1, 1, 1}).error, "");
  // Squared distances overflow: the centres cannot be computed.
  const double big = 1e200;
  // 1e200 squared would be 1e400, past the largest double of about 1.8e308.
  EXPECT_NE(fuzzyCMeans({{0, 0}, {1, 1}, {big, big}, {-big, -big}}, {1, 1, 1, 1}).error, "");
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_NE(fuzzyCMeans({{0, 0}, {1, 1}, {2, 2}, {inf, 0}}, {1, 1, 1, 1}).error, "");
}

TEST(BinSizeText, AcceptsOnlyAPairOfPositiveNumbers) {
  BinSize b;
  ASSERT_TRUE(parseBinSize("(0.01,0.02)", b));
  EXPECT_DOUBLE_EQ(b.a, 0.01);
  EXPECT_DOUBLE_EQ(b.b, 0.02);
  for (const char* bad : {"", "0.01,0.01", "(0.01)", "(0.01,0.01", "(0,0.01)", "(-1,1)", "(nan,1)", "(inf,1)",
                          "(0.01,0.01)x", "(1e400,1)"})
    EXPECT_FALSE(parseBinSize(bad, b)) << bad;
}

TEST(CentreCard, FixedDecimals) {
  EXPECT_EQ(centreCard({8.5, 12.25}), "(8.500000,12.250000)");
  // 1e-9 rounds to zero at six decimals.
  EXPECT_EQ(centreCard({1e-9, 1234.5}), "(0.000000,1234.500000)");
}

}  // namespace
