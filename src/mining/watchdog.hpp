#pragma once
// The watchdog: every 100 ms, under the mining lock, pauses mining when the
// identity expired or the miner exited, and retries a stop that failed.
#include <memory>
#include <stop_token>
#include <string_view>
#include <thread>

#include "core/clock.hpp"
#include "mining/session.hpp"

namespace corvane::mining {

// One cycle, without the leading sleep. A poisoned lock skips the cycle.
void watchdog_cycle(State& state, const Clock& clock);

// Sleeps first, so the first poll comes one period after the start.
void mining_watchdog_loop(State& state, Clock& clock, std::chrono::milliseconds period, std::stop_token stop);

}  // namespace corvane::mining

namespace corvane::mining {

// The watchdog thread of set-up, holding its own shares of the state and clock.
std::jthread start_watchdog_thread(std::shared_ptr<State> state, std::shared_ptr<Clock> clock,
                                   std::chrono::milliseconds period);

// Takes the mining lock and resets with the reason; a poisoned lock does
// nothing. The window's destruction calls it with "Desktop exited.".
void reset_mining_session_locked(State& state, const Clock& clock, std::string_view reason);

}  // namespace corvane::mining
