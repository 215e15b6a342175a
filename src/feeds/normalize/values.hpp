#pragma once
// Readers shared by every feed normaliser: times, numbers, members, the
// recent-row window and the stable orders of normalised records. Documents
// come as the strict reader's tree; the normalised records the normalisers
// build are nlohmann values, which the readers of numbers and members also
// take (the orders, the event window).
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "core/strict_json.hpp"

namespace corvane::feeds {

struct UtcSeconds {
  bool valid = false;
  std::int64_t seconds = 0;
};

// RFC 3339 with zone, else "%Y-%m-%dT%H:%M:%S", else "%Y-%m-%dT%H:%MZ"; UTC.
// Valid only for a JSON string giving a time after 1970-01-01T00:00:00Z.
UtcSeconds parse_utc_seconds(const JsonNode& value);
UtcSeconds parse_utc_seconds(const json& value);
UtcSeconds parse_utc_text(std::string_view text);

struct RangedNumber {
  bool valid = false;
  double value = 0.0;
};

// Any JSON number, as a double, finite and within [lower, upper]; of a tree
// node or an nlohmann value.
template <class Value>
RangedNumber number_in_range(const Value& value, double lower, double upper) {
  if (!value.is_number()) return {};
  const double v = value.template get<double>();
  if (!std::isfinite(v) || v < lower || v > upper) return {};
  return {true, v};
}
template <class Value>
bool is_finite_number(const Value& value) {
  return value.is_number() && std::isfinite(value.template get<double>());
}
template <class Value>
bool is_positive_finite_number(const Value& value) {
  return is_finite_number(value) && value.template get<double>() > 0.0;
}
template <class Value>
bool is_non_negative_integer(const Value& value) {
  if (value.is_number_unsigned()) return true;
  return value.is_number_integer() && value.template get<std::int64_t>() >= 0;
}
template <class Value>
std::uint64_t non_negative_integer(const Value& value) {  // only after the check above
  return value.is_number_unsigned() ? value.template get<std::uint64_t>()
                                    : static_cast<std::uint64_t>(value.template get<std::int64_t>());
}

// The member of an object, or null for a missing member or a non-object.
const JsonNode& member(const JsonNode& value, std::string_view name);
const json& member(const json& value, std::string_view name);
// The member when it is a string, else null.
json text_or_null(const JsonNode& value, std::string_view name);
// The member copied whatever its type; null when missing.
json copied(const JsonNode& value, std::string_view name);
// The member's time as a JSON integer, or null.
json time_or_null(const JsonNode& value, std::string_view name);
// The member as a double within [lower, upper], or null.
json number_or_null(const JsonNode& value, std::string_view name, double lower, double upper);

// Elements of an array document whose "time_tag" lies from now - 90,000 s to
// now + 120 s, in document order. Fails with "Invalid array schema".
Result<std::vector<const JsonNode*>> select_recent_rows(const JsonNode& document, std::uint64_t now);

// Stable orders. "t" counts only as a non-negative integer; absent keys sort
// before present ones ascending and after them descending.
void sort_ascending_by_t(std::vector<json>& records);
void sort_descending_by_t(std::vector<json>& records);
// "updated" as a non-negative integer, else 0.
void sort_ascending_by_updated(std::vector<json>& records);

// a <= b + slack and similar window tests, exact for every int64/uint64 mix.
using wide_int = __int128;

}  // namespace corvane::feeds
