#include "pulse/state.hpp"

namespace corvane::pulse {

void reset_pulse_state(State& state) {
  auto f = state.fields.lock();
  if (f.poisoned()) return;
  f->generation += 1;
  f->activating = false;
  if (f->relay) {
    // A full or ended queue refuses Stop; dropping the last sender ends the relay all the same.
    (void)f->relay->try_send(Stop{});
    f->relay.reset();
  }
  f->status = std::string(kDisabledStatus);
  f->events.clear();
  f->preferences.reset();
  f->available_recipients.reset();
  f->community.reset();
  f->relay_session.reset();
  f->session_checked_at.reset();
}

}  // namespace corvane::pulse
