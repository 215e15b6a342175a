#pragma once
// solar_observation: the archived SDO observation of one channel at or up to
// six hours before a selected time, as four 512 x 512 PNG tiles around the
// disk centre with the Helioviewer metadata; kept in memory for 600 s.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "commands/call.hpp"
#include "core/clock.hpp"
#include "core/result.hpp"
#include "core/settings.hpp"
#include "core/strict_json.hpp"
#include "pulse_gate/session_gate.hpp"
#include "space_view/cached_fetch.hpp"

namespace corvane::space_view::solar_observations {

// The Helioviewer source id of a channel, or nothing.
std::optional<int> find_source_id(std::string_view channel);

inline constexpr std::int64_t kArchiveStart = 1'291'593'600;  // 2010-12-06 00:00:00 UTC

using ObservationEntry = space_view::CachedReply;
using ObservationKey = std::pair<std::string, std::int64_t>;  // channel, requested time
using ObservationCache = space_view::ReplyCache<ObservationKey>;

// Process-wide, at most four entries, never written to disk.
struct State : space_view::FetchState<ObservationKey> {};

struct CheckedObservation {
  std::uint64_t id = 0;
  std::int64_t observed = 0;
};

// The getClosestImage reply against the selected time: id, date, window, geometry.
Result<CheckedObservation> check_observation_metadata(const json& reply, std::int64_t selected);
// A 512 x 512 PNG by its signature and IHDR; nothing else is decoded.
bool check_observation_tile(std::string_view body);
// The entry stored earliest (on equal times the first in key order); end() when empty.
ObservationCache::iterator oldest_observation_entry(ObservationCache& cache);

Result<json> fetch_solar_observation(State& state, pulse_gate::SessionGate& gate, const commands::CallerView& caller,
                                     const Settings& settings, const Clock& clock, const std::string& channel,
                                     std::int64_t time);

}  // namespace corvane::space_view::solar_observations
