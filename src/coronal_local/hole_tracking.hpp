#pragma once
// Keeping a hole's identity between analyses: a new hole takes the id of the
// nearest earlier row of the last day whose area is of the same order.
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "core/strict_json.hpp"

namespace corvane::coronal_local {

struct HoleMatch {
  bool matches = false;
  double distance = 0;  // degrees on the sphere's surface, near enough
};

// A new hole at Carrington longitude and latitude (degrees) with its area
// against one earlier row; rows without numeric position or area never match.
HoleMatch match_known_hole(double carrington_longitude, double latitude, double area, const json& row);

// The earlier row that matches best (smallest distance, the earlier row on a
// tie), skipping rows whose id was already given out in this parse and rows
// not observed within the day up to aia_time. Nothing when none matches.
std::optional<json> best_recent_match(const json& previous_rows, const std::set<std::string>& given_ids,
                                      std::uint64_t aia_time, double carrington_longitude, double latitude,
                                      double area);

// The value as a non-negative JSON integer, if it is one.
std::optional<std::uint64_t> non_negative_integer(const json& value);

}  // namespace corvane::coronal_local
