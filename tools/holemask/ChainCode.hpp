#pragma once
// Boundary chains of label regions: an 8-neighbour tracer over a row-major
// label array and the farthest-point simplifier that thins a chain.
#include <cstddef>
#include <vector>

#include "Coordinates.hpp"

namespace holemask {

struct BoundaryTrace {
  // The boundary from the start pixel round to the start pixel again.
  std::vector<solarimage::PixLoc> points;
  // The point farthest from the start (the first of equals) and its squared distance.
  std::size_t farthest = 0;
  double farthestDistance = 0;
  // False when the step bound cut the trace short.
  bool complete = true;
};

// Traces the boundary of the colour inside the box [boxMin, boxMax]. The start
// is the first coloured pixel met walking each column upward from boxMax.y,
// columns from boxMin.x. Positions across the image edge count as uncoloured.
// No coloured pixel in the box gives an empty trace.
BoundaryTrace traceBoundary(const unsigned* pixels, unsigned width, unsigned height, unsigned color,
                            const solarimage::PixLoc& boxMin, const solarimage::PixLoc& boxMax);

// Distance in pixels of p from the line through a and b; from a itself when a == b.
double distanceFromLine(const solarimage::PixLoc& a, const solarimage::PixLoc& b, const solarimage::PixLoc& p);

// Keeps at most maxPoints points of the trace by repeatedly splitting at the
// point farthest from the chord; stops early, once minPoints are kept, when no
// deviation exceeds maxDeviation (pixels). The closing point is never kept.
// Without a limit to apply (maxPoints >= size, maxDeviation <= 0) the whole trace is returned.
std::vector<solarimage::PixLoc> simplifyChain(const BoundaryTrace& trace, unsigned minPoints, unsigned maxPoints,
                                  double maxDeviation);

}  // namespace holemask
