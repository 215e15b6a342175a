/*
 * Checks the boundary tracer and the chain simplifier on small label maps whose outlines can be
 * worked out by hand. Labels draws a region, its trace method finds the bounding box and calls
 * traceBoundary, and asPairs turns the points into pairs that gtest can compare and print. The
 * trace then goes to simplifyChain with a minimum count, a maximum count and a deviation. Y grows
 * downwards, and the expected traces start at the lowest pixel of the leftmost column.
 */
#include "ChainCode.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "MapRegion.hpp"

using namespace solarimage;
using namespace holemask;

namespace {

using Points = std::vector<std::pair<unsigned, unsigned>>;

struct Labels {
  unsigned w, h;
  std::vector<unsigned> v;
  Labels(unsigned w_, unsigned h_) : w(w_), h(h_), v(std::size_t(w_) * h_, 0) {}
  void set(unsigned x, unsigned y, unsigned c = 7) { v[std::size_t(y) * w + x] = c; }
  void rect(unsigned x0, unsigned y0, unsigned x1, unsigned y1, unsigned c = 7) {
    for (unsigned y = y0; y <= y1; ++y)
      for (unsigned x = x0; x <= x1; ++x) set(x, y, c);
  }
  BoundaryTrace trace(unsigned c = 7) const {
    unsigned x0 = w, y0 = h, x1 = 0, y1 = 0;
    for (unsigned y = 0; y < h; ++y)
      for (unsigned x = 0; x < w; ++x)
        if (v[std::size_t(y) * w + x] == c) {
          x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    // x0 still equals w when no pixel has the label. The whole image is then the box, which needs
    // w and h above zero, because w - 1 would wrap around.
    if (x0 == w) return traceBoundary(v.data(), w, h, c, PixLoc(0, 0), PixLoc(w - 1, h - 1));
    return traceBoundary(v.data(), w, h, c, PixLoc(x0, y0), PixLoc(x1, y1));
  }
};

Points asPairs(const std::vector<PixLoc>& points) {
  Points out;
  for (const PixLoc& p : points) out.emplace_back(p.x, p.y);
  return out;
}

TEST(ChainCode, SquareTracesItsEightBoundaryPixelsAndCloses) {
  Labels m(7, 7);
  m.rect(2, 2, 4, 4);
  const BoundaryTrace t = m.trace();
  EXPECT_TRUE(t.complete);
  const Points expected{{2, 4}, {3, 4}, {4, 4}, {4, 3}, {4, 2}, {3, 2}, {2, 2}, {2, 3}, {2, 4}};
  EXPECT_EQ(asPairs(t.points), expected);
  // Index 4 is (4,2). The distance is kept squared: from the start (2,4) it is 2 * 2 + 2 * 2 = 8.
  EXPECT_EQ(t.farthest, 4u);
  EXPECT_EQ(t.farthestDistance, 8.0);
  // No limit to apply: the whole trace, closing point included.
  EXPECT_EQ(asPairs(simplifyChain(t, 4, 9, 0)), expected);
  EXPECT_EQ(asPairs(simplifyChain(t, 4, 100, 0)), expected);
}

TEST(ChainCode, SquareWithFourPointsKeepsItsCornersFromTheBottomLeft) {
  Labels m(7, 7);
  m.rect(2, 2, 4, 4);
  // With room for four points the closing point is dropped, and the kept points stay in trace
  // order.
  const Points corners{{2, 4}, {4, 4}, {4, 2}, {2, 2}};
  EXPECT_EQ(asPairs(simplifyChain(m.trace(), 4, 4, 0)), corners);
  // A deviation above every candidate stops as soon as four points are kept.
  EXPECT_EQ(asPairs(simplifyChain(m.trace(), 4, 100, 1000)), corners);
  // Fewer required points stop earlier.
  EXPECT_EQ(simplifyChain(m.trace(), 2, 100, 1000).size(), 2u);
}

TEST(ChainCode, SinglePixelIsItsOwnChainWithAnyLimits) {
  Labels m(5, 5);
  m.set(2, 2);
  const BoundaryTrace t = m.trace();
  ASSERT_EQ(t.points.size(), 1u);
  const Points one{{2, 2}};
  // A positive deviation used to read before the start of the kept list.
  EXPECT_EQ(asPairs(simplifyChain(t, 4, 1, 0.5)), one);
  EXPECT_EQ(asPairs(simplifyChain(t, 4, 100, 2.0)), one);
  EXPECT_EQ(asPairs(simplifyChain(t, 0, 1, 0)), one);
}

TEST(ChainCode, LShapePassesItsCornerPixelsTwice) {
  Labels m(6, 6);
  m.rect(1, 1, 1, 3);
  m.rect(2, 3, 3, 3);
  const BoundaryTrace t = m.trace();
  // The trace runs out to (3,3) and back over (2,3). The step from (2,3) to (1,2) is diagonal, so
  // the corner (1,3) is skipped there and met again only as the closing point.
  const Points expected{{1, 3}, {2, 3}, {3, 3}, {2, 3}, {1, 2}, {1, 1}, {1, 2}, {1, 3}};
  EXPECT_EQ(asPairs(t.points), expected);
  EXPECT_EQ(t.farthest, 2u);  // (3,3) and (1,1) tie; the first wins
  const Points three{{1, 3}, {3, 3}, {1, 1}};
  EXPECT_EQ(asPairs(simplifyChain(t, 4, 3, 0)), three);
  // Segments whose ends are one pixel (1,2)-(1,2) still rank their points.
  const auto all = simplifyChain(t, 4, 7, 0);
  EXPECT_EQ(all.size(), 7u);
}

TEST(ChainCode, RingTracesOnlyItsOuterBoundary) {
  Labels m(7, 7);
  m.rect(1, 1, 5, 5);
  m.set(3, 3, 0);
  const BoundaryTrace t = m.trace();
  EXPECT_TRUE(t.complete);
  // The outline of a 5x5 square has 16 pixels and the closing point repeats the first, which makes
  // 17. The set below drops that repeat.
  ASSERT_EQ(t.points.size(), 17u);
  std::set<std::pair<unsigned, unsigned>> seen;
  for (const PixLoc& p : t.points) {
    EXPECT_TRUE(p.x == 1 || p.x == 5 || p.y == 1 || p.y == 5) << p.x << "," << p.y;
    seen.insert({p.x, p.y});
  }
  EXPECT_EQ(seen.size(), 16u);
  EXPECT_EQ(t.points.front().x, t.points.back().x);
  EXPECT_EQ(t.points.front().y, t.points.back().y);
}

TEST(ChainCode, PixelsAcrossTheImageEdgeAreNotNeighbours) {
  // (3,0) and (0,1) are adjacent in the row-major array, not in the image.
  Labels m(4, 3);
  m.set(3, 0);
  m.set(0, 1);
  // With four pixels per row, (3,0) is element 3 and (0,1) is element 4. The trace starts at
  // (0,1), finds no neighbour and ends with one point.
  const BoundaryTrace t = traceBoundary(m.v.data(), 4, 3, 7, PixLoc(0, 0), PixLoc(3, 1));
  EXPECT_EQ(asPairs(t.points), (Points{{0, 1}}));
}

TEST(ChainCode, RegionAtTheImageEdgeCloses) {
  Labels m(4, 4);
  m.rect(2, 0, 3, 3);
  const BoundaryTrace t = m.trace();
  EXPECT_TRUE(t.complete);
  // In a region two pixels wide all 8 pixels are boundary, and the closing point is the ninth.
  EXPECT_EQ(t.points.size(), 9u);
  for (const PixLoc& p : t.points) EXPECT_LT(p.x, 4u);
}

TEST(ChainCode, EmptyBoxGivesNoPoints) {
  Labels m(4, 4);
  EXPECT_TRUE(m.trace().points.empty());
}

TEST(ChainCode, DistanceFromLine) {
  EXPECT_DOUBLE_EQ(distanceFromLine(PixLoc(0, 0), PixLoc(4, 0), PixLoc(2, 3)), 3.0);
  EXPECT_DOUBLE_EQ(distanceFromLine(PixLoc(0, 0), PixLoc(2, 2), PixLoc(2, 0)), std::sqrt(2.0));
  // Equal ends: the distance from that pixel, never a division by zero.
  EXPECT_DOUBLE_EQ(distanceFromLine(PixLoc(1, 1), PixLoc(1, 1), PixLoc(4, 5)), 5.0);
}

TEST(MapRegionChain, DeviationIsInArcsecAndEmptyRegionsSaySo) {
  ColorMap map(9, 9);
  map.fill(0);
  map.getWCS().setCDelt(2.0, 2.0);
  for (unsigned y = 2; y <= 6; ++y)
    for (unsigned x = 2; x <= 6; ++x) map.pixel(x, y) = 3;
  MapRegion region(0, 0, 3);
  region.boxMin = PixLoc(2, 2);
  region.boxMax = PixLoc(6, 6);
  // 1 arcsec is half a pixel: the square keeps its four corners only.
  EXPECT_EQ(region.chainCode(map, 4, 100, 1.0).size(), 4u);
  // Without a deviation the 16 outline pixels of the 5x5 square and the closing point all stay.
  EXPECT_EQ(region.chainCode(map, 4, 100, 0).size(), 17u);

  // No pixel of the map holds 9, so the box is valid but the trace finds nothing in it.
  MapRegion absent(1, 0, 9);
  absent.boxMin = PixLoc(2, 2);
  absent.boxMax = PixLoc(6, 6);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(absent.chainCode(map, 4, 100, 0).empty());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Empty region, no chaincode\n");
}

}  // namespace
