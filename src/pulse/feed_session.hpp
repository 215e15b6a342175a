#pragma once
// The feed thread's view of the Pulse state: the session check it last
// passed, the relay and the preferences, under the Pulse lock.
#include <cstdint>
#include <memory>

#include "core/settings/feeds.hpp"
#include "pulse/state.hpp"
#include "pulse_gate/feed_session.hpp"

namespace corvane::pulse {

// Access holds for session_check_max_age_seconds after a passed check;
// attempts are session_attempt_spacing_seconds apart.
std::shared_ptr<pulse_gate::FeedSession> feed_session_of(SharedState state, const FeedSettings& settings);

}  // namespace corvane::pulse
