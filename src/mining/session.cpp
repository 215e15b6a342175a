/*
 * Keeps the session in step with the miner process through pauses, stops, exits and resets.
 * stop_miner asks the child to end; if the end is not seen at once, pending_stop_reason stays set,
 * and poll_mining_session or retry_pending_stop finishes the job later. The binding separates a
 * pause from a stop: a pause that succeeds keeps it, so can_resume_mining can hold again once a
 * matching identity is verified, while a stop drops it.
 */
#include "mining/session.hpp"

#include "core/random_token.hpp"
#include "mining/events_log.hpp"

namespace corvane::mining {

namespace {
constexpr auto kResumeDelay = std::chrono::seconds(10);

void log_event(const MiningSession& s, std::string_view message, const Clock& clock) {
  if (s.events_folder) append_desktop_event(*s.events_folder, message, clock);
}

// What belongs to the run; the child itself may stay until its end is seen.
void forget_run(MiningSession& s) {
  s.job_monitor.reset();
  s.job_notifications.reset();
  s.started_at.reset();
}

void release_child(MiningSession& s) {
  s.child.reset();
  forget_run(s);
}

// Child and pending reason stay as they are, so a later look or retry can still finish the stop.
// The flag makes miner_running count the child again.
void note_stop_failure(MiningSession& s, const std::string& failure) {
  s.stop_failed = true;
  s.status = failure + "; retrying the stop.";
}

// Looks at the pending stop without waiting; once its end is seen the child
// goes and the stop's reason is the status.
void look_at_pending_stop(MiningSession& s, const Clock& clock) {
  auto progress = s.child->stop_progress();
  if (!progress) {
    note_stop_failure(s, progress.error());
    return;
  }
  // Still ending: nothing changes, and the next poll looks again.
  if (*progress == process::StopProgress::Ending) return;
  // Reason and retry flag are copied first, because both are cleared below before their last use.
  const std::string reason = s.pending_stop_reason.value_or(std::string("Mining stopped."));
  const bool retried = s.stop_failed;
  release_child(s);
  s.pending_stop_reason.reset();
  s.stop_failed = false;
  // A stop that failed lost its binding; one that went out at once keeps a pause's.
  if (retried) s.binding.reset();
  s.last_stop_reason = reason;
  s.status = reason;
  if (retried) log_event(s, "Miner stop confirmed after retry.", clock);
}
}  // namespace

bool binding_equals(const MiningBinding& b, const Identity& id) {
  return b.method == id.method && b.account == id.account && b.wallet == id.wallet && b.purpose == id.purpose;
}

std::string fresh_worker_name() { return "cv" + random_hex_token().substr(0, 12); }

// Both instants equal the set-up time, so the resume delay is already over when the session
// begins.
MiningSession new_mining_session(SteadyTime setup_time) {
  MiningSession s;
  s.session_token = random_hex_token();
  s.worker = fresh_worker_name();
  s.next_prepare_at = setup_time;
  s.resume_after = setup_time;
  return s;
}

std::shared_ptr<State> make_mining_state(const std::filesystem::path& mining_folder, const Clock& clock) {
  auto state = std::make_shared<State>(mining_folder, new_mining_session(clock.now_steady()));
  state->session.lock()->events_folder = mining_folder;
  return state;
}

bool can_resume_mining(const MiningSession& s, const Clock& clock) {
  if (!s.binding || !s.identity) return false;
  if (!binding_equals(*s.binding, *s.identity)) return false;
  const auto now = clock.now_steady();
  if (!s.identity_expires_at || !(now < *s.identity_expires_at)) return false;
  // A child whose stop is still pending blocks as well, so a new start waits for the old miner's
  // end.
  if (s.child) return false;
  if (!s.prepared) return false;
  return now >= s.resume_after;
}

bool miner_running(const MiningSession& s) { return s.child && (!s.pending_stop_reason || s.stop_failed); }

Status stop_miner(MiningSession& s, const Clock& clock, std::string_view reason) {
  s.binding.reset();
  // Without a child, the reason is logged only while an identity is held and it differs from the
  // last recorded stop reason. That record changes only when a child was stopped.
  const bool log = s.child || (s.identity && (!s.last_stop_reason || *s.last_stop_reason != reason));
  if (log) log_event(s, reason, clock);
  if (s.child) {
    auto progress = [&]() -> Result<process::StopProgress> {
      if (auto stopped = s.child->stop(); !stopped) return Error{stopped.error()};
      return s.child->stop_progress();
    }();
    // The watchdog tries again with this reason until the miner is gone.
    s.pending_stop_reason = std::string(reason);
    if (!progress) {
      // The status, the child and the last stop reason are left alone here; pause_mining and
      // reset_mining_session write the failure into the status themselves.
      s.stop_failed = true;
      return Error{progress.error()};
    }
    s.last_stop_reason = std::string(reason);
    if (*progress == process::StopProgress::Ending) {
      // Its end is looked for later, never waited for here.
      forget_run(s);
      s.status = std::string(reason);
      return {};
    }
  }
  // Reached when there was no child or its end was seen at once, so nothing stays pending.
  release_child(s);
  s.pending_stop_reason.reset();
  s.stop_failed = false;
  s.status = std::string(reason);
  return {};
}

namespace {
void note_failed_stop(MiningSession& s, std::string_view reason, const Status& failure) {
  s.pending_stop_reason = std::string(reason);
  note_stop_failure(s, failure.error());
}
}  // namespace

void pause_mining(MiningSession& s, const Clock& clock, std::string_view reason) {
  // Set aside because stop_miner clears the binding. It is put back only if the stop succeeded, so
  // after a failed one mining needs a new approval.
  auto binding = std::move(s.binding);
  s.binding.reset();
  auto stopped = stop_miner(s, clock, reason);
  if (stopped) {
    s.binding = std::move(binding);
  } else {
    note_failed_stop(s, reason, stopped);
  }
  // Counted from now even if the stop failed: a pause at second 100 allows no resume before second
  // 110. The identity goes as well, so waiting alone is not enough.
  s.resume_after = clock.now_steady() + kResumeDelay;
  s.identity.reset();
  s.identity_expires_at.reset();
}

// A failed stop does not hold up the reset: the identity goes and the token is replaced either
// way, while the child stays with its pending reason for the retry. Unlike a pause, the binding is
// not restored.
void reset_mining_session(MiningSession& s, const Clock& clock, std::string_view reason) {
  if (auto stopped = stop_miner(s, clock, reason); !stopped) note_failed_stop(s, reason, stopped);
  s.identity.reset();
  s.challenge_issued_at.reset();
  s.identity_expires_at.reset();
  s.session_token = random_hex_token();
}

std::string exit_reason(std::optional<int> code) {
  std::string text = "Rigel exited (exit code ";
  // A missing code gives "exit code None".
  text += code ? "Some(" + std::to_string(*code) + ")" : std::string("None");
  text += "). Waiting to resume.";
  return text;
}

void poll_mining_session(MiningSession& s, const Clock& clock) {
  // Checked before the child, so an expired identity is dropped even when no miner runs.
  // pause_mining clears the expiry, so one expiry pauses once and not on every poll.
  if (s.identity_expires_at && clock.now_steady() >= *s.identity_expires_at) {
    pause_mining(s, clock, kExpiredReason);
    return;
  }
  if (!s.child) return;
  // A child being stopped ends by that stop, not by an exit of its own.
  if (s.pending_stop_reason) {
    look_at_pending_stop(s, clock);
    return;
  }
  if (!s.child->has_ended()) return;
  // The child ended by itself. Pausing releases it and keeps the binding, so mining can resume
  // after the delay and a fresh verification.
  pause_mining(s, clock, exit_reason(s.child->exit_code()));
}

void retry_pending_stop(MiningSession& s, const Clock& clock) {
  if (!s.child) return;
  // Only a miner the user approved for the held identity runs on.
  if (s.identity && s.binding && !s.pending_stop_reason) return;
  // The child lacks an identity or a binding, yet no stop was asked for. Marking the stop as
  // failed keeps miner_running true until the end is seen, and that end is then logged as
  // confirmed after a retry.
  if (!s.pending_stop_reason) {
    s.pending_stop_reason = std::string("Mining stopped.");
    s.stop_failed = true;
  }
  // The stop is sent again on each call, and the look that follows may already find the child
  // gone.
  if (auto stopped = s.child->stop(); !stopped) {
    note_stop_failure(s, stopped.error());
    return;
  }
  look_at_pending_stop(s, clock);
}

}  // namespace corvane::mining
