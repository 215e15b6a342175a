#pragma once
// Readers shared by every feed normaliser: times, numbers, members, the
// recent-row window and the stable orders of normalised records.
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
UtcSeconds parse_utc_seconds(const json& value);
UtcSeconds parse_utc_text(std::string_view text);

struct RangedNumber {
  bool valid = false;
  double value = 0.0;
};

// Any JSON number, as a double, finite and within [lower, upper].
RangedNumber number_in_range(const json& value, double lower, double upper);
bool is_finite_number(const json& value);
bool is_positive_finite_number(const json& value);
bool is_non_negative_integer(const json& value);
std::uint64_t non_negative_integer(const json& value);  // only after the check above

// The member of an object, or null for a missing member or a non-object.
const json& member(const json& value, std::string_view name);
// The member when it is a string, else null.
json text_or_null(const json& value, std::string_view name);
// The member copied whatever its type; null when missing.
json copied(const json& value, std::string_view name);
// The member's time as a JSON integer, or null.
json time_or_null(const json& value, std::string_view name);
// The member as a double within [lower, upper], or null.
json number_or_null(const json& value, std::string_view name, double lower, double upper);

// Elements of an array document whose "time_tag" lies from now - 90,000 s to
// now + 120 s, in document order. Fails with "Invalid array schema".
Result<std::vector<const json*>> select_recent_rows(const json& document, std::uint64_t now);

// Stable orders. "t" counts only as a non-negative integer; absent keys sort
// before present ones ascending and after them descending.
void sort_ascending_by_t(std::vector<json>& records);
void sort_descending_by_t(std::vector<json>& records);
// "updated" as a non-negative integer, else 0.
void sort_ascending_by_updated(std::vector<json>& records);

// a <= b + slack and similar window tests, exact for every int64/uint64 mix.
using wide_int = __int128;

}  // namespace corvane::feeds
