/*
 * Tells the feed, in one step under the Pulse lock, whether access holds and whether a session
 * check should be run now. The check itself is left to the caller; only the time of the attempt is
 * recorded here. Nothing is returned when the lock is poisoned.
 */
#include "pulse/feed_session.hpp"

#include <chrono>

namespace corvane::pulse {

namespace {

std::uint64_t seconds_between(SteadyTime from, SteadyTime to) {
  // Without this, a time later than now would wrap to a huge unsigned age; it counts as 0 instead.
  // Elsewhere fractions are cut off, so 59.9 s counts as 59.
  if (to <= from) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(to - from).count());
}

class PulseFeedSession final : public pulse_gate::FeedSession {
 public:
  PulseFeedSession(SharedState state, std::uint64_t max_age_seconds, std::uint64_t spacing_seconds)
      : state_(std::move(state)), max_age_seconds_(max_age_seconds), spacing_seconds_(spacing_seconds) {}

  std::optional<pulse_gate::FeedStanding> standing(const pulse_gate::Digest& digest, SteadyTime now,
                                       const std::optional<SteadyTime>& own_last_attempt) override {
    auto pulse = state_->fields.lock();
    if (pulse.poisoned()) return std::nullopt;
    pulse_gate::FeedStanding out;
    if (pulse->session_checked_for(digest) && seconds_between(*pulse->session_checked_at, now) <= max_age_seconds_) {
      // Access holds; only a relay that should be resumed needs another check.
      out.access = true;
      // Missing preferences count as enabled; only an explicit "off" stops a missing relay from
      // asking for a check.
      const bool relay_should_resume = !pulse->relay && !(pulse->preferences && !pulse->preferences->enabled);
      if (!relay_should_resume) return out;
    }
    auto recent = [&](const std::optional<SteadyTime>& at) {
      return at && seconds_between(*at, now) < spacing_seconds_;
    };
    if (recent(pulse->feed_check_attempt) || recent(own_last_attempt)) return out;
    // Noted under the same lock as the test above, so a second caller within the spacing is not
    // told to check too, whatever the outcome of the first check.
    pulse->feed_check_attempt = now;
    out.check_now = true;
    return out;
  }

 private:
  SharedState state_;
  std::uint64_t max_age_seconds_;
  std::uint64_t spacing_seconds_;
};

}  // namespace

std::shared_ptr<pulse_gate::FeedSession> feed_session_of(SharedState state, const FeedSettings& settings) {
  return std::make_shared<PulseFeedSession>(std::move(state), settings.session_check_max_age_seconds,
                                            settings.session_attempt_spacing_seconds);
}

}  // namespace corvane::pulse
