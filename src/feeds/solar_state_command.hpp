#pragma once
// The body of solar_state after its caller and access checks: mark the view
// active or inactive and copy every feed with the counters.
#include <cstdint>

#include "core/result.hpp"
#include "core/strict_json.hpp"
#include "feeds/state.hpp"

namespace corvane::feeds {

// {"bytes","feeds","now","requests"}; each feed with its ten members.
json solar_snapshot(const Fields& state, std::uint64_t now);

// Sets active_until (now + active_seconds, or 0) and returns the snapshot;
// "Solar state unavailable" on a poisoned lock.
Result<json> mark_view_and_snapshot(State& state, bool active, std::uint64_t now,
                                    std::uint64_t active_seconds = 25);

}  // namespace corvane::feeds
