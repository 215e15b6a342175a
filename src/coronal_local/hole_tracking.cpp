/*
 * Decides whether a newly found hole is one already seen, by comparing it with the rows of an
 * earlier analysis. best_recent_match first drops rows by id and age, then asks match_known_hole
 * about position and area and keeps the nearest. The caller holds all state and has to add to
 * given_ids between calls, otherwise two holes can match the same row.
 */
#include "coronal_local/hole_tracking.hpp"

#include <cmath>
#include <numbers>

namespace corvane::coronal_local {

namespace {

constexpr double kMatchDistanceDegrees = 8;
constexpr double kSmallestAreaRatio = 0.25;
constexpr double kLargestAreaRatio = 4;
constexpr std::uint64_t kTrackingWindowSeconds = 86'400;

std::optional<double> number_member(const json& row, const char* name) {
  auto it = row.find(name);
  if (it == row.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

}  // namespace

std::optional<std::uint64_t> non_negative_integer(const json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer()) {
    auto v = value.get<std::int64_t>();
    if (v >= 0) return static_cast<std::uint64_t>(v);
  }
  return std::nullopt;
}

HoleMatch match_known_hole(double carrington_longitude, double latitude, double area, const json& row) {
  if (!row.is_object()) return {};
  auto row_longitude = number_member(row, "carringtonLongitude");
  auto row_latitude = number_member(row, "latitude");
  auto row_area = number_member(row, "area");
  if (!row_longitude || !row_latitude || !row_area) return {};
  // The shortest way round the circle: a row at 2 and a hole at 359 give -177, then 183, so dlon
  // is 3 and not -357.
  double wrapped = std::fmod(*row_longitude - carrington_longitude + 180, 360);
  if (wrapped < 0) wrapped += 360;
  const double dlon = wrapped - 180;
  // Degrees of longitude shrink towards the poles, so at latitude 60 a dlon of 10 counts as 5.
  const double distance = std::hypot(dlon * std::cos(latitude * std::numbers::pi / 180), *row_latitude - latitude);
  // A row area of zero gives infinity or NaN here, and both fail the bounds below.
  const double ratio = area / *row_area;
  const bool matches = distance < kMatchDistanceDegrees && ratio >= kSmallestAreaRatio && ratio <= kLargestAreaRatio;
  return {matches, distance};
}

std::optional<json> best_recent_match(const json& previous_rows, const std::set<std::string>& given_ids,
                                      std::uint64_t aia_time, double carrington_longitude, double latitude,
                                      double area) {
  if (!previous_rows.is_array()) return std::nullopt;
  const json* best = nullptr;
  double best_distance = 0;
  for (const auto& row : previous_rows) {
    if (!row.is_object()) continue;
    if (auto id = row.find("id"); id != row.end() && id->is_string() && given_ids.contains(id->get<std::string>())) {
      continue;
    }
    auto t = row.find("t");
    if (t == row.end()) continue;
    auto seen = non_negative_integer(*t);
    // Later rows are ruled out first, as the unsigned subtraction would wrap on them; a row
    // exactly 86400 seconds old still counts.
    if (!seen || *seen > aia_time || aia_time - *seen > kTrackingWindowSeconds) continue;
    auto match = match_known_hole(carrington_longitude, latitude, area, row);
    if (!match.matches) continue;
    if (!best || match.distance < best_distance) {
      best = &row;
      best_distance = match.distance;
    }
  }
  if (!best) return std::nullopt;
  return *best;
}

}  // namespace corvane::coronal_local
