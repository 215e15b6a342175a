/*
 * Checks the rules that the coordinate classes share: which component values make a location null,
 * that the null test works through a base pointer, how squared distances are formed, and that
 * copies keep their components. Each test builds its own objects, so their order does not matter.
 */
#include "Coordinates.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

using namespace solarimage;

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
// The largest 32-bit unsigned value marks a null pixel index; one less, 4294967294, must still
// count as a real location.
constexpr unsigned unull = 4294967295u;
}  // namespace

TEST(Coordinates, NullRules) {
  EXPECT_TRUE(RealPixLoc(kInf, kInf).isNull());
  EXPECT_TRUE(RealPixLoc(kNan, 5).isNull());
  EXPECT_TRUE(RealPixLoc(5, kNan).isNull());
  EXPECT_TRUE(HPC(-kInf, 0).isNull());
  EXPECT_FALSE(RealPixLoc(0, 0).isNull());
  // A NaN z leaves the location valid, since x and y are finite here.
  EXPECT_FALSE(HCC(1, 2, kNan).isNull());
  EXPECT_TRUE(HCC(kInf, 2, 0).isNull());
  EXPECT_TRUE(PixLoc(unull, 0).isNull());
  EXPECT_TRUE(PixLoc(0, unull).isNull());
  EXPECT_FALSE(PixLoc(4294967294u, 4294967294u).isNull());
  EXPECT_TRUE(HGS(0, kInf).isNull());
  EXPECT_TRUE(HGS(kNan, 0).isNull());
  EXPECT_FALSE(HGS(1, -1).isNull());
}

TEST(Coordinates, NullTestIsVirtual) {
  std::unique_ptr<CartesianCoordinate<double>> c = std::make_unique<HCC>(kInf, 0, 0);
  EXPECT_TRUE(c->isNull());
  std::unique_ptr<HeliographicCoordinate> h = std::make_unique<HGS>(0, kNan);
  EXPECT_TRUE(h->isNull());
}

TEST(Coordinates, SquaredDistance) {
  const PixLoc a(3, 10), b(5, 4);
  // (3 - 5)^2 + (10 - 4)^2 = 4 + 36 = 40; an unsigned 3 - 5 would wrap around instead.
  EXPECT_EQ(a.squaredDistance(b), 40.0);
  EXPECT_EQ(b.squaredDistance(a), 40.0);
  // Differences of large unsigned values are taken signed.
  EXPECT_EQ(PixLoc(0, 0).squaredDistance(PixLoc(4294967294u, 0)), 4294967294.0 * 4294967294.0);
  EXPECT_DOUBLE_EQ(RealPixLoc(1.5, -2).squaredDistance(RealPixLoc(-0.5, 1)), 13.0);
  EXPECT_TRUE(std::isinf(RealPixLoc(kInf, kInf).squaredDistance(RealPixLoc(0, 0))));
}

TEST(Coordinates, CopiesKeepComponents) {
  HCC h(1, 2, 3);
  HCC copy = h;
  EXPECT_EQ(copy.x, 1);
  EXPECT_EQ(copy.y, 2);
  EXPECT_EQ(copy.z, 3);
  HGS g(0.5, -0.25);
  HGS g2(g);
  EXPECT_EQ(g2.longitude, 0.5);
  EXPECT_EQ(g2.latitude, -0.25);
}
