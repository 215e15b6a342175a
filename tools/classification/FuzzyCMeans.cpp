/*
 * Alternates between two steps until the centres settle: each point spreads its weight over the
 * classes by distance, then each centre moves to the weighted mean of its shares. Nothing is
 * random, and the final sort by first coordinate gives the classes a stable order that callers
 * number by.
 */
#include "FuzzyCMeans.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace classification {

namespace {

double squaredDistance(const Point2& p, const Point2& c) {
  const double da = p.a - c.a, db = p.b - c.b;
  return da * da + db * db;
}

std::vector<Point2> startCentres(const std::vector<Point2>& points, unsigned classes) {
  Point2 lo{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  Point2 hi{-lo.a, -lo.b};
  for (const Point2& p : points) {
    lo.a = std::min(lo.a, p.a), lo.b = std::min(lo.b, p.b);
    hi.a = std::max(hi.a, p.a), hi.b = std::max(hi.b, p.b);
  }
  std::vector<Point2> centres(classes);
  // The fractions leave out both corners of the box: 4 classes over 0 to 10 start at 2, 4, 6 and
  // 8.
  for (unsigned k = 0; k < classes; ++k) {
    const double t = (k + 1.0) / (classes + 1.0);
    centres[k] = {lo.a + t * (hi.a - lo.a), lo.b + t * (hi.b - lo.b)};
  }
  return centres;
}

bool finite(const Point2& c) { return std::isfinite(c.a) && std::isfinite(c.b); }

}  // namespace

FcmResult fuzzyCMeans(const std::vector<Point2>& points, const std::vector<double>& weights,
                      const FcmSettings& settings) {
  FcmResult result;
  const unsigned C = settings.classes;
  if (points.size() < C || weights.size() != points.size()) {
    result.error = "fewer occupied histogram bins than classes";
    return result;
  }
  std::vector<Point2> centres = startCentres(points, C);
  // Membership u_k = d_k^(-2/(m-1)) / sum_j d_j^(-2/(m-1)); a point on a centre
  // belongs to it alone. m = 2 avoids pow, which would dominate the run.
  const double m = settings.fuzzifier;
  // Distances stay squared, which halves the exponent and saves a square root. With m = 2, squared
  // distances 1 and 4 give inverses 1 and 0.25, memberships 0.8 and 0.2, and weight factors 0.64
  // and 0.04.
  const double exponent = 1.0 / (m - 1.0);
  const bool squared = m == 2;
  std::vector<double> inv(C), sumA(C), sumB(C), sumW(C);
  for (unsigned round = 0; round < settings.maxRounds; ++round) {
    std::fill(sumA.begin(), sumA.end(), 0.0);
    std::fill(sumB.begin(), sumB.end(), 0.0);
    std::fill(sumW.begin(), sumW.end(), 0.0);
    for (std::size_t i = 0; i < points.size(); ++i) {
      const Point2& p = points[i];
      int onCentre = -1;
      double total = 0;
      for (unsigned k = 0; k < C; ++k) {
        const double d2 = squaredDistance(p, centres[k]);
        // The inverse is infinite here, so the membership below bypasses the division. If centres
        // coincide, the first one takes the point.
        if (d2 == 0 && onCentre < 0) onCentre = int(k);
        inv[k] = squared ? 1.0 / d2 : std::pow(d2, -exponent);
        total += inv[k];
      }
      for (unsigned k = 0; k < C; ++k) {
        const double u = onCentre >= 0 ? (unsigned(onCentre) == k ? 1.0 : 0.0) : inv[k] / total;
        const double w = weights[i] * (squared ? u * u : std::pow(u, m));
        sumA[k] += w * p.a;
        sumB[k] += w * p.b;
        sumW[k] += w;
      }
    }
    double moved = 0;
    for (unsigned k = 0; k < C; ++k) {
      // A class that received no weight divides 0 by 0, and the check below reports the resulting
      // NaN.
      const Point2 next{sumA[k] / sumW[k], sumB[k] / sumW[k]};
      if (!finite(next)) {
        result.error = "class centre not finite";
        return result;
      }
      moved = std::max(moved, std::sqrt(squaredDistance(next, centres[k])));
      centres[k] = next;
    }
    // The largest move of all centres decides. Running out of rounds is no error: the latest
    // centres are returned.
    if (moved < settings.precision) break;
  }
  std::sort(centres.begin(), centres.end(), [](const Point2& x, const Point2& y) { return x.a < y.a; });
  result.centres = std::move(centres);
  return result;
}

// Compares squared distances, which order like memberships. A tie goes to the lower index, and an
// empty list also yields 0.
std::size_t nearestCentre(const Point2& p, const std::vector<Point2>& centres) {
  std::size_t best = 0;
  for (std::size_t k = 1; k < centres.size(); ++k)
    if (squaredDistance(p, centres[k]) < squaredDistance(p, centres[best])) best = k;
  return best;
}

}  // namespace classification
