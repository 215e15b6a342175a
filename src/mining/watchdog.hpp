#pragma once
// The watchdog: every 100 ms, under the mining lock, pauses mining when the
// identity expired or the miner exited, and retries a stop that failed.
// Without an identity deadline and without a miner a poll has nothing to do,
// so the thread then waits on the lock until a holder brings one.
#include <stop_token>
#include <string_view>

#include "core/clock.hpp"
#include "mining/session.hpp"

namespace corvane::mining {

struct Watchdog {
  State& state;
  const Clock& clock;

  // One cycle, without the leading sleep. A poisoned lock skips the cycle.
  void cycle();
  // The thread's cycle: the same, after waiting (lock released) while the
  // session holds neither a deadline nor a miner; returns unpolled on stop.
  void cycle(std::stop_token stop);
};

// Takes the mining lock and resets with the reason; a poisoned lock does
// nothing. The window's destruction calls it with "Desktop exited.".
void reset_mining_session_locked(State& state, const Clock& clock, std::string_view reason);

}  // namespace corvane::mining
