#pragma once
// What a new answer is merged with: earlier CME analyses, earlier time-series
// rows, and the history samples of the history feeds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/strict_json.hpp"
#include "feeds/normalize/values.hpp"  // is_non_negative_integer, shared with the normalisers

namespace corvane::feeds {

// JSON equality where numbers compare by kind (non-negative integer, negative
// integer, fraction) and value, so 1 and 1.0 differ.
bool json_equal_by_kind(const json& a, const json& b);

// Carries analyses and the earliest Earth forecast of each CME across answers.
json merge_cme_records(const json& old_data, json new_data, std::size_t analyses_cap = 64);

// Old then new rows, kept within [now - window, now + future], keyed by "t"
// (new rows win), in ascending "t".
json merge_time_series(const json& old_data, const json& new_data, std::uint64_t now,
                       std::uint64_t window = 90'000, std::uint64_t future = 120);

// Drops stale samples, then appends one when spacing allows, keeping at most cap.
void apply_history_rules(std::vector<json>& history, const json& data, std::uint64_t now, std::uint64_t spacing,
                         std::size_t cap, std::uint64_t window = 90'000);

}  // namespace corvane::feeds
