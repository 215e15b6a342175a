#pragma once
// Fuzzy c-means on weighted points of the (193, 211) plane: the points are the
// occupied histogram bins, the weights their counts.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace classification {

struct Point2 {
  double a = 0;  // 193
  double b = 0;  // 211
};

struct FcmSettings {
  unsigned classes = 4;
  double fuzzifier = 2;
  double precision = 1e-4;  // stop once no centre moves this far
  unsigned maxRounds = 200;
};

struct FcmResult {
  std::vector<Point2> centres;  // ascending by the first coordinate
  std::string error;            // empty on success
};

// Starts from centres spread evenly along the diagonal of the points' bounding
// box, so that a run is reproducible. Refuses fewer points than classes and
// any centre that is not finite.
FcmResult fuzzyCMeans(const std::vector<Point2>& points, const std::vector<double>& weights,
                      const FcmSettings& settings = {});

// Index of the centre with the largest membership (the nearest one).
std::size_t nearestCentre(const Point2& p, const std::vector<Point2>& centres);

}  // namespace classification
