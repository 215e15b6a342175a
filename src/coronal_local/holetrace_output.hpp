#pragma once
// "result.json" of holetrace into HoleCandidate rows: contours with sound
// geometry, the magnetic decision per region, and ids kept from the rows of
// the previous analysis.
#include <cstdint>
#include <optional>

#include "core/result.hpp"
#include "core/strict_json.hpp"

namespace corvane::coronal_local {

// Every point an array of two finite numbers, |longitude| <= 180 and
// |latitude| <= 90 (the count of points is checked by the caller).
bool valid_contour_points(const json& points);

// The first region object whose "label" equals the contour's "label" (same
// JSON type and value); nullptr when there is none.
const json* find_by_label(const json& regions, const json& contour);

// The new rows in the order of the accepted contours, or the sentence that
// ends the round; previous_rows are the last successful analysis' rows.
Result<json> parse_holetrace_output(const json& document, const json& previous_rows, std::int64_t now);

}  // namespace corvane::coronal_local
