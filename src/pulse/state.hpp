#pragma once
// The Pulse side's shared state, as far as the feed engine and the space view
// read it. The session subsystem owns and extends it.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/clock.hpp"
#include "core/guarded.hpp"

namespace corvane::pulse {

using Digest = std::array<unsigned char, 32>;

struct SessionCheck {
  Digest digest{};   // SHA-256 of the session cookie that passed
  SteadyTime at{};   // monotonic time of that check
};

struct Preferences {
  bool enabled = true;
};

struct State {
  std::optional<SessionCheck> last_check;
  bool relay_running = false;               // the relay's command sender is present
  std::uint64_t generation = 0;
  std::optional<Preferences> preferences;
  std::optional<SteadyTime> feed_attempt_at;  // the feed thread's last access attempt
};

using SharedState = std::shared_ptr<Guarded<State>>;

}  // namespace corvane::pulse
