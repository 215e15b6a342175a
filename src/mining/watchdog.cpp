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

namespace corvane::mining {

std::jthread start_watchdog_thread(std::shared_ptr<State> state, std::shared_ptr<Clock> clock,
                                   std::chrono::milliseconds period) {
  return std::jthread(
      [state, clock, period](std::stop_token stop) { mining_watchdog_loop(*state, *clock, period, stop); });
}

void reset_mining_session_locked(State& state, const Clock& clock, std::string_view reason) {
  auto session = state.session.lock();
  if (session.poisoned()) return;
  reset_mining_session(*session, clock, reason);
}

}  // namespace corvane::mining
