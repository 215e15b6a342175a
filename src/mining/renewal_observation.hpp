#pragma once
// The command through which the website's renewal script reports each step.
#include <cstdint>
#include <optional>
#include <string>

#include "core/clock.hpp"
#include "core/result.hpp"
#include "mining/caller_check.hpp"
#include "mining/session.hpp"

namespace corvane::mining {

// Writes "renewal.log" and, for failed renewals while a miner runs, a line
// in "desktop-events.log". Fails only for the caller or "Invalid diagnostic event".
Status renewal_observation(State& state, const Clock& clock, const CallerCheck& caller, const std::string& event,
                           std::uint64_t elapsed_ms, const std::optional<std::string>& detail);

}  // namespace corvane::mining
