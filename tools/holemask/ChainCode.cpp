#include "ChainCode.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>

namespace holemask {

using namespace solarimage;

namespace {

constexpr int kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int kDy[8] = {1, 1, 0, -1, -1, -1, 0, 1};

struct Grid {
  const unsigned* pixels;
  std::int64_t width;
  std::int64_t height;
  unsigned color;

  // 2-D bounds, so a step off the left or right edge never lands on the next row.
  bool colored(std::int64_t x, std::int64_t y) const {
    return x >= 0 && y >= 0 && x < width && y < height && pixels[y * width + x] == color;
  }
  bool coloredAt(const PixLoc& p, int d) const { return colored(std::int64_t(p.x) + kDx[d], std::int64_t(p.y) + kDy[d]); }
};

}  // namespace

BoundaryTrace traceBoundary(const unsigned* pixels, unsigned width, unsigned height, unsigned color,
                            const PixLoc& boxMin, const PixLoc& boxMax) {
  BoundaryTrace trace;
  if (!pixels || width == 0 || height == 0 || boxMin.isNull() || boxMax.isNull()) return trace;
  const Grid grid{pixels, width, height, color};
  const unsigned x0 = boxMin.x, x1 = std::min(boxMax.x, width - 1);
  const unsigned y0 = boxMin.y, y1 = std::min(boxMax.y, height - 1);

  PixLoc start;
  bool found = false;
  for (unsigned x = x0; x <= x1 && !found; ++x) {
    for (unsigned y = y1 + 1; y-- > y0;) {
      if (grid.colored(x, y)) {
        start = PixLoc(x, y);
        found = true;
        break;
      }
    }
  }
  if (!found) return trace;
  trace.points.push_back(start);

  // The first coloured neighbour after an uncoloured one, looking 0..7 and 0 again.
  int d0 = -1;
  bool seenEmpty = false;
  for (int k = 0; k < 9; ++k) {
    const int d = k % 8;
    if (!grid.coloredAt(start, d)) {
      seenEmpty = true;
    } else if (seenEmpty) {
      d0 = d;
      break;
    }
  }
  if (d0 < 0) return trace;

  // Every (position, heading) state occurs at most once before the trace closes,
  // so eight steps per box pixel bound any trace.
  const std::uint64_t boxArea = std::uint64_t(x1 - x0 + 1) * (y1 - y0 + 1);
  const std::uint64_t maxSteps = 8 * boxArea + 8;
  PixLoc p = start;
  int h = d0;
  trace.complete = false;
  for (std::uint64_t step = 0; step < maxSteps; ++step) {
    p = PixLoc(unsigned(std::int64_t(p.x) + kDx[h]), unsigned(std::int64_t(p.y) + kDy[h]));
    trace.points.push_back(p);
    const double distance = p.squaredDistance(start);
    if (distance > trace.farthestDistance) {
      trace.farthestDistance = distance;
      trace.farthest = trace.points.size() - 1;
    }
    int next = -1;
    for (int k = 0; k < 8; ++k) {
      const int d = (h + 5 + k) % 8;
      if (grid.coloredAt(p, d)) {
        next = d;
        break;
      }
    }
    // The pixel we came from is always coloured, so next is found.
    if (next < 0) break;
    if (p.x == start.x && p.y == start.y && next == d0) {
      trace.complete = true;
      break;
    }
    h = next;
  }
  if (!trace.complete)
    std::cerr << "Warning: chaincode of colour " << color << " stopped after " << trace.points.size() << " points"
              << std::endl;
  return trace;
}

double distanceFromLine(const PixLoc& a, const PixLoc& b, const PixLoc& p) {
  const double ax = a.x, ay = a.y, bx = b.x, by = b.y, px = p.x, py = p.y;
  const double dx = ax - bx;
  const double dy = by - ay;
  const double length = std::sqrt(dx * dx + dy * dy);
  // A segment whose ends coincide (a boundary passing one pixel twice) has no
  // line; the distance from that pixel ranks its points instead.
  if (length == 0) return std::sqrt((px - ax) * (px - ax) + (py - ay) * (py - ay));
  return std::abs(dx * (py - ay) + dy * (px - ax)) / length;
}

std::vector<PixLoc> simplifyChain(const BoundaryTrace& trace, unsigned minPoints, unsigned maxPoints,
                                  double maxDeviation) {
  const std::vector<PixLoc>& points = trace.points;
  const std::size_t n = points.size();
  // A single pixel has nothing to simplify (and no farthest point beyond itself).
  if (n <= 1) return points;
  if (maxPoints >= n && maxDeviation <= 0) return points;

  std::vector<std::size_t> kept{0};
  std::vector<std::size_t> candidates{trace.farthest};
  std::vector<double> deviations{trace.farthestDistance};

  // Appends the point strictly between kept indices a and b farthest from their chord.
  auto addSegment = [&](std::size_t a, std::size_t b) {
    if (b <= a + 1) return;
    std::size_t best = a + 1;
    double bestDistance = -1;
    for (std::size_t i = a + 1; i < b; ++i) {
      const double d = distanceFromLine(points[a], points[b], points[i]);
      if (d >= bestDistance) {
        bestDistance = d;
        best = i;
      }
    }
    candidates.push_back(best);
    deviations.push_back(bestDistance);
  };

  while (kept.size() < maxPoints && !candidates.empty()) {
    std::size_t c = 0;
    for (std::size_t i = 1; i < deviations.size(); ++i)
      if (deviations[i] > deviations[c]) c = i;
    const double t = deviations[c];
    if (maxDeviation > t && kept.size() >= minPoints) break;
    const std::size_t v = candidates[c];
    candidates.erase(candidates.begin() + std::ptrdiff_t(c));
    deviations.erase(deviations.begin() + std::ptrdiff_t(c));
    const std::size_t index = std::size_t(std::lower_bound(kept.begin(), kept.end(), v) - kept.begin());
    if (index < kept.size() && kept[index] == v) continue;  // already kept
    kept.insert(kept.begin() + std::ptrdiff_t(index), v);
    if (index > 0) addSegment(kept[index - 1], v);
    addSegment(v, index + 1 < kept.size() ? kept[index + 1] : n - 1);
  }

  std::vector<PixLoc> result;
  result.reserve(kept.size());
  for (std::size_t i : kept) result.push_back(points[i]);
  return result;
}

}  // namespace holemask
