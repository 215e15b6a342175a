#pragma once
// The watchdog: every 100 ms, under the mining lock, pauses mining when the
// identity expired or the miner exited, and retries a stop that failed.
#include <stop_token>

#include "core/clock.hpp"
#include "mining/session.hpp"

namespace corvane::mining {

// One cycle, without the leading sleep. A poisoned lock skips the cycle.
void watchdog_cycle(State& state, const Clock& clock);

// Sleeps first, so the first poll comes one period after the start.
void mining_watchdog_loop(State& state, Clock& clock, std::chrono::milliseconds period, std::stop_token stop);

}  // namespace corvane::mining
