#pragma once
// What the feed thread asks of the Pulse side before a tick's fetch, so that
// it never reads the Pulse state itself: whether access holds for the
// session's token, and whether this tick should check the session (which
// also resumes the relay of a user who had Pulse enabled).
#include <optional>

#include "core/clock.hpp"
#include "pulse_gate/token.hpp"

namespace corvane::pulse_gate {

struct FeedStanding {
  bool access = false;     // a check of this token passed recently enough
  bool check_now = false;  // the session check (and relay resumption) is this tick's to make
};

class FeedSession {
 public:
  virtual ~FeedSession() = default;
  // A check is claimed when access lapsed or a relay should resume, at most
  // one per spacing, counting the thread's own last attempt as well (a
  // successful check clears the shared one). Nothing when the state is
  // unreadable.
  virtual std::optional<FeedStanding> standing(const Digest& digest, SteadyTime now,
                                               const std::optional<SteadyTime>& own_last_attempt) = 0;
};

}  // namespace corvane::pulse_gate
