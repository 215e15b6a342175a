/*
 * Runs the session's periodic checks and its reset from outside, each holding the mining lock for
 * the whole call.
 */
#include "mining/watchdog.hpp"

namespace corvane::mining {

void Watchdog::cycle() {
  auto session = state.session.lock();
  if (session.poisoned()) return;
  poll_mining_session(*session, clock);
  retry_pending_stop(*session, clock);
}

void reset_mining_session_locked(State& state, const Clock& clock, std::string_view reason) {
  auto session = state.session.lock();
  if (session.poisoned()) return;
  reset_mining_session(*session, clock, reason);
}

}  // namespace corvane::mining
