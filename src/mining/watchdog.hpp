#pragma once
// The watchdog: every 100 ms, under the mining lock, pauses mining when the
// identity expired or the miner exited, and retries a stop that failed.
#include <string_view>

#include "core/clock.hpp"
#include "mining/session.hpp"

namespace corvane::mining {

struct Watchdog {
  State& state;
  const Clock& clock;

  // One cycle, without the leading sleep. A poisoned lock skips the cycle.
  void cycle();
};

// Takes the mining lock and resets with the reason; a poisoned lock does
// nothing. The window's destruction calls it with "Desktop exited.".
void reset_mining_session_locked(State& state, const Clock& clock, std::string_view reason);

}  // namespace corvane::mining
