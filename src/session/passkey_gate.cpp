/*
 * Decides whether a view may use Pulse by asking the service about its session cookie, then starts
 * the relay for a session that passed. The check yields the access JSON and a digest of the token
 * used, and the resume step compares that digest with the current cookie before going on. Shared
 * pulse state is touched under its fields lock, which is released before cookies, preferences or
 * the network are consulted. A generation number read at the start tells later steps whether that
 * state has moved on meanwhile.
 */
#include "session/passkey_gate.hpp"

#include "net/staged_exchange.hpp"
#include "pulse_gate/guard.hpp"
#include "session/passkey_session.hpp"
#include "session/visibility.hpp"
#include "shell/view_caller.hpp"

namespace corvane::session {

namespace {
net::HttpClientOptions check_options(const PulseSettings& pulse) {
  return net::HttpClientOptions{.connect_timeout = pulse.access_timeout,
                           .total_timeout = pulse.access_timeout,
                           .https_only = true,
                           .accept_compressed = false};
}

Error text(std::string_view sentence) { return fail(std::string(sentence)); }
}  // namespace

// Stands in when no activation service is supplied: it only releases the activating claim, so a
// later resume can try again. A start from generation 4 leaves the flag alone once the state is at
// 5, since the claim may then belong to a newer attempt.
std::function<void(ActivationStart)> activation_placeholder(std::weak_ptr<pulse::State> state) {
  return [state](ActivationStart start) {
    auto s = state.lock();
    if (!s) return;
    auto f = s->fields.lock();
    if (!f.poisoned() && f->generation == start.generation) f->activating = false;
  };
}

pulse::Preferences resumed_preferences(const std::optional<pulse::Preferences>& stored, std::int64_t now_unix) {
  pulse::Preferences p = stored ? *stored : pulse::default_preferences();
  // A mood lasts strictly until its end time: with mood_until 100 it is kept at 99 and cleared at
  // 100. Zero counts as no running mood.
  if (!(p.mood_until > 0 && static_cast<std::int64_t>(p.mood_until) > now_unix)) {
    p.mood.reset();
    p.mood_until = 0;
  }
  return p;
}

PasskeyGate::PasskeyGate(shell::App& app, GateServices services)
    : app_(app), services_(std::move(services)), client_(app.settings().http, check_options(app.settings().pulse)) {
  // The clock is used without a null check later, so it must be filled in here. stored_preferences
  // may stay empty.
  if (!services_.clock) services_.clock = std::make_shared<SystemClock>();
  if (!services_.start_activation) services_.start_activation = activation_placeholder(app.try_state<pulse::State>());
}

// The session:: qualifier selects the free function; plain lookup would find this member first.
Result<std::string> PasskeyGate::read_passkey_session() { return session::read_passkey_session(app_); }

void PasskeyGate::clear_pulse_session() { session::clear_pulse_session(app_); }

void PasskeyGate::end_session_on(const std::string& failure) {
  // Other failures leave the stored session and the view's visibility as they are.
  if (!is_session_error(failure)) return;
  clear_pulse_session();
  set_pulse_view_visible(app_, false);
}

Result<pulse_gate::PassedCheck> PasskeyGate::ask_service() {
  auto token = read_passkey_session();
  if (!token.ok()) return fail(token.error());

  const PulseSettings& settings = app_.settings().pulse;
  net::HttpRequest request = net::HttpRequest::get(app_.settings().service.base_url + settings.access_path);
  request.headers = {{"Cookie", std::string(kSessionCookie) + "=" + *token}, {"Cache-Control", "no-cache"}};
  net::StagedReply reply = net::send_staged(client_, request, settings.access_reply_cap);
  // Without a response head there is no status to judge, so this test comes first.
  if (!reply.head_seen) return text(kSessionCheckUnavailable);
  // Judged before the body's stage, so a refused session asks for sign-in even when its body
  // failed or was too large.
  if (reply.status == 401 || reply.status == 403) return text(kSignInToOpenPulse);
  if (!reply.success()) return text(kSessionCheckUnavailable);
  if (reply.stage == net::StagedReply::Stage::BodyFailed) return text(kSessionResponseUnavailable);
  if (reply.stage == net::StagedReply::Stage::TooLarge) return text(kInvalidSessionResponse);
  auto body = parse_strict_json(reply.body);
  if (!body.ok()) return text(kInvalidSessionResponse);
  const json& access = *body;
  if (!access.is_object()) return text(kSignInToOpenPulse);
  auto authorized = access.find("authorized");
  auto subject = access.find("subject");
  // Only a real boolean true with a string subject passes; {"authorized":1,"subject":"a"} is
  // refused.
  if (authorized == access.end() || !authorized->is_boolean() || !authorized->get<bool>() ||
      subject == access.end() || !subject->is_string())
    return text(kSignInToOpenPulse);

  // The cookie may change during the request, so it is read again and must equal the token that
  // was sent.
  auto again = read_passkey_session();
  if (!again.ok()) return fail(again.error());
  if (*again != *token) return text(kSessionChanged);
  // The digest recorded is that of the token the service saw, which the
  // cookie still holds.
  return pulse_gate::PassedCheck{access, pulse_gate::token_digest(*token)};
}

Result<pulse_gate::PassedCheck> PasskeyGate::require_pulse_session(const commands::CallerView& caller) {
  auto guard = pulse_gate::guard_pulse_window(caller, app_.origins());
  // A refused window returns before end_session_on, so a call from the wrong view cannot end the
  // session.
  if (!guard.ok()) return fail(guard.error());
  auto passed = ask_service();
  if (!passed.ok()) {
    end_session_on(passed.error());
    return passed;
  }
  if (auto state = app_.try_state<pulse::State>()) {
    auto f = state->fields.lock();
    // With a poisoned lock the result goes unrecorded, but the check still passes.
    if (!f.poisoned()) {
      f->session_digest = passed->digest;
      f->session_checked_at = services_.clock->now_steady();
      f->feed_check_attempt.reset();
    }
  }
  set_pulse_view_visible(app_, pulse_view_on_screen(app_));
  return passed;
}

Result<pulse_gate::PassedCheck> PasskeyGate::require_pulse_session_for_pulse_view() {
  // Tested before the caller object is built for that view; the usual window guard still applies
  // afterwards.
  if (!app_.shell().has_webview("pulse")) return fail(std::string(commands::kWindowUnavailable));
  shell::ViewCaller pulse("pulse", app_.shell());
  return require_pulse_session(pulse);
}

Status PasskeyGate::resume_pulse_relay(const pulse_gate::PassedCheck& check) {
  auto state = app_.try_state<pulse::State>();
  if (!state) return text(kPulseUnavailable);
  std::uint64_t generation = 0;
  {
    auto f = state->fields.lock();
    if (f.poisoned()) return text(kPulseUnavailable);
    // A running relay or a start in progress counts as success, so of two overlapping calls only
    // the first goes on.
    if (f->relay || f->activating) return {};
    f->activating = true;
    generation = f->generation;
  }
  // Failures after the claim go through here to release it, or later resumes would return early.
  // The lock's scope closes before end_session_on runs.
  auto failed = [&](std::string failure) -> Status {
    {
      auto f = state->fields.lock();
      if (!f.poisoned() && f->generation == generation) f->activating = false;
    }
    end_session_on(failure);
    return fail(std::move(failure));
  };

  std::optional<pulse::Preferences> stored;
  if (services_.stored_preferences) {
    auto read = services_.stored_preferences(check.access);
    if (!read.ok()) return failed(read.error());
    stored = *read;
  }
  const pulse::Preferences preferences = resumed_preferences(stored, services_.clock->now_unix());

  auto token = read_passkey_session();
  if (!token.ok()) return failed(token.error());
  // The preferences belong to the account that the check verified; a cookie
  // that moved on since belongs to someone else.
  const pulse_gate::Digest digest = pulse_gate::token_digest(*token);
  if (digest != check.digest) return failed(std::string(kSessionChanged));

  {
    auto f = state->fields.lock();
    if (f.poisoned()) return text(kPulseUnavailable);
    // If generation 7 was claimed and the state is now at 8, nothing is written and the flag is
    // left to the newer generation.
    if (f->generation != generation) return {};
    f->preferences = preferences;
    // Disabled preferences are still stored, but the claim is released and no activation starts.
    if (!preferences.enabled) {
      f->activating = false;
      return {};
    }
  }
  if (services_.start_activation) {
    ActivationStart start{*token, digest, generation, preferences};
    // The activating flag stays set across this hand-over, so start_activation has to clear it.
    // The task moves start out and is good for one run.
    app_.spawn_task([run = services_.start_activation, start = std::move(start)]() mutable { run(std::move(start)); });
  }
  return {};
}

Result<json> PasskeyGate::check_pulse_access(const commands::CallerView& caller) {
  auto passed = require_pulse_session(caller);
  if (!passed.ok()) return fail(passed.error());
  // A failed resume fails the whole call, even though the service accepted the session.
  auto resumed = resume_pulse_relay(*passed);
  if (!resumed.ok()) return fail(resumed.error());
  return std::move(passed->access);
}

}  // namespace corvane::session
