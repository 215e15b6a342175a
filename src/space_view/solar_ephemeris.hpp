#pragma once
// solar_ephemeris: hourly JPL Horizons state vectors of one of fourteen
// small bodies over the three days around a UTC day, kept for the process.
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

namespace corvane::space_view::ephemeris {

// The Horizons COMMAND of a body of that exact name, or nothing.
std::optional<std::string_view> find_body_command(std::string_view body);

inline constexpr std::int64_t kFirstDay = -98'615;  // 1700-01-01
inline constexpr std::int64_t kLastDay = 84'370;    // 2200-12-31

// The request of the window from 00:00 UTC of day - 1 to 00:00 UTC of day + 2;
// nothing when the dates cannot be written.
std::optional<std::string> horizons_url(const std::string& base, std::string_view command, std::int64_t day);

using EphemerisKey = std::pair<std::string, std::int64_t>;  // body, day

// Process-wide, at most 32 replies, never expiring, never written to disk.
struct State : space_view::FetchState<EphemerisKey> {};

Result<json> fetch_ephemeris(State& state, pulse_gate::SessionGate& gate, const commands::CallerView& caller,
                             const Settings& settings, const Clock& clock, const std::string& body, std::int64_t day);

}  // namespace corvane::space_view::ephemeris
