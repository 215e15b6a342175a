#include "mining/watchdog.hpp"

namespace corvane::mining {

namespace {

// What a poll can act on: a deadline that may pass, a miner that may exit or
// whose stop is pending.
bool has_watch(const MiningSession& s) { return s.identity_expires_at.has_value() || s.child != nullptr; }

void poll(MiningSession& s, const Clock& clock) {
  poll_mining_session(s, clock);
  retry_pending_stop(s, clock);
}

}  // namespace

void Watchdog::cycle() {
  auto session = state.session.lock();
  if (session.poisoned()) return;
  poll(*session, clock);
}

void Watchdog::cycle(std::stop_token stop) {
  auto session = state.session.lock();
  if (session.poisoned()) return;
  if (!has_watch(*session) && !session.wait(stop, has_watch)) return;
  poll(*session, clock);
}

void reset_mining_session_locked(State& state, const Clock& clock, std::string_view reason) {
  auto session = state.session.lock();
  if (session.poisoned()) return;
  reset_mining_session(*session, clock, reason);
}

}  // namespace corvane::mining
