#include "mining/watchdog.hpp"

namespace corvane::mining {

void watchdog_cycle(State& state, const Clock& clock) {
  auto session = state.session.lock();
  if (session.poisoned()) return;
  poll_mining_session(*session, clock);
  retry_pending_stop(*session, clock);
}

void mining_watchdog_loop(State& state, Clock& clock, std::chrono::milliseconds period, std::stop_token stop) {
  while (!stop.stop_requested()) {
    clock.sleep_for(period);
    if (stop.stop_requested()) break;
    watchdog_cycle(state, clock);
  }
}

}  // namespace corvane::mining
