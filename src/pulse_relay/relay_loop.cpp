#include "pulse_relay/relay_loop.hpp"

#include <type_traits>

#include "notifications/state.hpp"
#include "notifications/toast_sink.hpp"
#include "session/passkey_session.hpp"

namespace corvane::pulse_relay {

bool desktop_hidden(shell::DesktopShell& desktop) {
  if (!desktop.has_window()) return true;
  auto visible = desktop.window_visible();
  if (!visible.ok() || !*visible) return true;
  auto minimised = desktop.window_minimised();
  return minimised.ok() && *minimised;
}

bool is_country_code(std::string_view text) {
  return text.size() == 2 && text[0] >= 'A' && text[0] <= 'Z' && text[1] >= 'A' && text[1] <= 'Z';
}

PulseRelay::PulseRelay(shell::App& app, RelayStart start)
    : app_(app),
      state_(app.state<pulse::State>()),
      start_(std::move(start)),
      preferences_(start_.preferences),
      poll_deadline_(app.clock()->now_steady()) {}

Cycle PulseRelay::pause(std::chrono::milliseconds duration, std::stop_token stop) {
  return app_.clock()->sleep_for(duration, stop) ? Cycle::Continue : Cycle::Stop;
}

Cycle PulseRelay::leave() {
  (void)post_pulse_live(start_.client, app_.settings(), start_.token, leave_body(start_.node));
  auto f = state_->fields.lock();
  // Only this relay's own fields: a later activation of the same generation
  // may have put its sender in place since.
  if (!f.poisoned() && f->generation == start_.generation && f->relay && f->relay->feeds(start_.receiver)) {
    f->relay.reset();
    f->community.reset();
    f->preferences.reset();
    f->relay_session.reset();
    f->data.reset();
    f->events.clear();
    f->status = std::string(kPulseDisconnected);
  }
  return Cycle::Stop;
}

void PulseRelay::update_preferences(const pulse::Preferences& preferences) {
  preferences_ = preferences;
  {
    auto f = state_->fields.lock();
    if (!f.poisoned() && f->generation == start_.generation) {
      if (f->data) (void)pulse::store_pulse_preferences(*f->data, preferences);
      f->preferences = preferences;
    }
  }
  poll_deadline_ = app_.clock()->now_steady();
}

void PulseRelay::fail_exchange(const std::string& failure, bool was_poll) {
  auto f = state_->fields.lock();
  if (f.poisoned() || f->generation != start_.generation) return;
  f->status = failure;
  if (!was_poll) f->events.push(pulse::ErrorEvent{failure});
}

Cycle PulseRelay::cycle(std::stop_token stop) {
  const PulseSettings& settings = app_.settings().pulse;
  Clock& clock = *app_.clock();

  auto token = session::read_passkey_session(app_);
  if (!token.ok()) {
    if (session::is_session_error(token.error())) return leave();
    return pause(settings.relay_session_retry, stop);
  }
  if (*token != start_.token) return leave();

  std::set<std::string> blocked;
  bool current = false;
  {
    auto f = state_->fields.lock();
    current = !f.poisoned() && f->generation == start_.generation;
    if (current && f->data) blocked = f->data->data.blocked;
  }
  if (!current) return leave();

  std::optional<ordered_json> body;
  auto taken = start_.receiver.try_recv();
  if (taken.message) {
    bool stop_now = false;
    std::visit(
        [&](auto& command) {
          using T = std::decay_t<decltype(command)>;
          if constexpr (std::is_same_v<T, pulse::UpdatePreferences>) update_preferences(command.preferences);
          else if constexpr (std::is_same_v<T, pulse::SendPulse>) body = send_body(start_.node);
          else if constexpr (std::is_same_v<T, pulse::React>) body = react_body(start_.node, command.pulse_id, command.reaction);
          else if constexpr (std::is_same_v<T, pulse::Block>) body = block_body(start_.node, command.subject);
          else stop_now = true;
        },
        *taken.message);
    if (stop_now) return leave();
  } else if (taken.closed) {
    return leave();
  }

  const bool was_poll = !body;
  if (was_poll) {
    if (clock.now_steady() < poll_deadline_) return pause(settings.relay_idle, stop);
    body = poll_body(start_.node, preferences_, blocked, acks_);
    poll_deadline_ = clock.now_steady() + settings.relay_poll_period;
  }

  auto reply = post_pulse_live(start_.client, app_.settings(), start_.token, *body);

  auto again = session::read_passkey_session(app_);
  if (!again.ok()) {
    if (session::is_session_error(again.error())) return leave();
    return pause(settings.relay_session_retry, stop);
  }
  if (*again != start_.token) return leave();

  if (!reply.ok()) {
    fail_exchange(reply.error(), was_poll);
    if (reply.error() == kSignInToCorvaneAgain) return leave();
    return pause(settings.relay_idle, stop);
  }

  if (was_poll) acks_.clear();
  const bool hidden = desktop_hidden(app_.shell());
  Applied applied;
  {
    auto f = state_->fields.lock();
    if (!f.poisoned() && f->generation == start_.generation) applied = apply_reply(*f, *reply, hidden);
  }
  if (applied.toast_for) raise_toast(*applied.toast_for);
  {
    auto f = state_->fields.lock();
    if (!f.poisoned() && f->generation == start_.generation)
      f->status = store_failure_ ? *store_failure_ : std::string(kOnlineStatus);
  }
  return pause(settings.relay_idle, stop);
}

PulseRelay::Applied PulseRelay::apply_reply(pulse::Fields& f, const LiveReply& reply, bool hidden) {
  const PulseSettings& settings = app_.settings().pulse;
  static const json kMissing;
  auto member = [&](const char* key) -> const json& {
    if (!reply.value.is_object()) return kMissing;
    auto it = reply.value.find(key);
    return it == reply.value.end() ? kMissing : *it;
  };

  f.community.reset();
  if (reply.value.is_object() && reply.ordered.is_object()) {
    auto it = reply.ordered.find("community");
    if (it != reply.ordered.end()) f.community = *it;
  }

  const json& recipients = member("availableRecipients");
  f.available_recipients.reset();
  if (recipients.is_number_unsigned()) f.available_recipients = recipients.get<std::uint64_t>();
  else if (recipients.is_number_integer() && recipients.get<std::int64_t>() >= 0)
    f.available_recipients = static_cast<std::uint64_t>(recipients.get<std::int64_t>());

  if (f.preferences) {
    const json& country = member("country");
    if (country.is_string() && is_country_code(country.get_ref<const std::string&>()))
      f.preferences->country = country.get<std::string>();
    else
      f.preferences->country.reset();
  }

  Applied applied;
  const json& events = member("events");
  if (!events.is_array()) return applied;
  const SteadyTime now = app_.clock()->now_steady();
  std::size_t handled = 0;
  for (const json& element : events) {
    if (handled++ >= settings.relay_events_per_reply) break;
    auto event = pulse::parse_relay_event(element);
    if (!event.ok()) continue;
    if (auto* received = std::get_if<pulse::ReceivedEvent>(&*event)) {
      if (!is_hex_digits(received->id, 32) || !is_hex_digits(received->subject, 64)) continue;
      acks_.push_back(received->id);
      const bool may_toast = f.preferences && f.preferences->pulse_notifications && (hidden || !f.pulse_selected) &&
                             (!f.last_pulse_toast || now - *f.last_pulse_toast >= settings.relay_toast_gap);
      if (may_toast) {
        f.last_pulse_toast = now;
        applied.toast_for = received->id;
      }
    }
    if (f.data) record_memory(f, *event);
    f.events.push(std::move(*event));
  }
  return applied;
}

void PulseRelay::save_copy(pulse::Fields& f, pulse::Data data) {
  auto saved = save_pulse_memories(*f.data, std::move(data));
  if (saved.ok()) {
    store_failure_.reset();
  } else {
    store_failure_ = saved.error();
    f.status = saved.error();
  }
}

void PulseRelay::record_memory(pulse::Fields& f, const pulse::Event& event) {
  const std::string* id = nullptr;
  std::optional<std::string> country;
  std::optional<pulse::Mood> mood;
  bool incoming = false;
  if (auto* d = std::get_if<pulse::DeliveredEvent>(&event)) {
    id = &d->id;
    country = d->country;
    mood = d->mood;
  } else if (auto* r = std::get_if<pulse::ReceivedEvent>(&event)) {
    id = &r->id;
    country = r->country;
    mood = r->mood;
    incoming = true;
  } else if (auto* reaction = std::get_if<pulse::ReactionEvent>(&event)) {
    pulse::Data copy = f.data->data;
    for (pulse::Memory& m : copy.memories) {
      if (m.id == reaction->id && !m.incoming) {
        m.reaction = reaction->reaction;
        save_copy(f, std::move(copy));
        return;
      }
    }
    return;
  } else {
    return;
  }
  // Only a well-formed id and country are kept: the store has a size bound
  // that one reply of long texts would otherwise fill.
  if (!is_hex_digits(*id, 32)) return;
  if (country && !is_country_code(*country)) country.reset();
  pulse::Data copy = f.data->data;
  for (const pulse::Memory& m : copy.memories)
    if (m.id == *id) return;
  if (copy.memories.size() >= pulse::kMaxMemories) copy.memories.erase(copy.memories.begin());
  copy.memories.push_back(pulse::Memory{*id, static_cast<std::uint64_t>(app_.clock()->now_unix()), incoming,
                                 std::move(country), mood, std::nullopt});
  save_copy(f, std::move(copy));
}

void PulseRelay::raise_toast(const std::string& pulse_id) {
  auto sink = app_.try_state<notifications::ToastSink>();
  if (!sink) return;
  notifications::Notice notice;
  notice.id = "pulse:" + pulse_id;
  notice.category = "pulse";
  notice.title = std::string(kToastTitle);
  notice.body = std::string(kToastBody);
  notice.observed_at = static_cast<std::uint64_t>(app_.clock()->now_unix());
  notice.target = json{{"kind", "pulse"}, {"id", pulse_id}, {"epoch", start_.generation}};
  auto toast = sink->show_toast(notice);
  if (!toast.ok()) return;
  if (auto notices = app_.try_state<notifications::State>()) notices->keep_toast(std::move(*toast));
}

}  // namespace corvane::pulse_relay
