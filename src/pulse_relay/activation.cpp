/*
 * Turns an activation request into a running relay. The first poll proves the session and names
 * the account, whose store is then opened and given the preferences. Only after that are the
 * state's fields filled, under the lock, and the relay handed to the launcher. Because the lock is
 * not held during the poll or the launch, the generation is compared each time the fields are
 * locked, so a reset in between wins.
 */
#include "pulse_relay/activation.hpp"

#include "core/random_token.hpp"
#include "pulse/memory_store.hpp"
#include "pulse_relay/blocking_wait.hpp"
#include "session/passkey_session.hpp"

namespace corvane::pulse_relay {

namespace {
Error text(std::string_view sentence) { return fail(std::string(sentence)); }
}  // namespace

std::function<void(std::stop_token)> relay_thread_body(std::unique_ptr<PulseRelay> relay) {
  // std::function needs a copyable callable, which a captured unique_ptr would prevent, so the
  // relay is shared.
  std::shared_ptr<PulseRelay> body = std::move(relay);
  return [body](std::stop_token stop) {
    while (!stop.stop_requested() && body->cycle(stop) == Cycle::Continue) {
    }
  };
}

std::string new_node_id() {
  unsigned char bytes[16];
  random_bytes(bytes, sizeof bytes);
  return to_hex(bytes, sizeof bytes);
}

Result<FirstPoll> pulse_relay_poll(const Settings& settings, std::string_view token, std::string_view node,
                                   const pulse::Preferences& preferences) {
  // The optional lets the client outlive the try block, which covers only its construction.
  std::optional<net::HttpClient> client;
  try {
    client.emplace(relay_client(settings));
  } catch (...) {
    return text(session::kPulseUnavailable);
  }
  auto reply = post_pulse_live(*client, settings, token, poll_body(node, preferences, {}, {}));
  if (!reply.ok()) return fail(reply.error());
  return FirstPoll{std::move(*client), std::move(reply).value()};
}

Status activate_pulse_relay(shell::App& app, const session::ActivationStart& start, const RelayLauncher& launch) {
  auto state = app.try_state<pulse::State>();
  if (!state) return text(session::kPulseUnavailable);
  const std::string node = new_node_id();
  const Settings& settings = app.settings();
  // The captured references stay valid because this call returns only after the work has finished
  // or been dropped.
  auto polled = wait_blocking<Result<FirstPoll>>(
      app, [&settings, &start, node] { return pulse_relay_poll(settings, start.token, node, start.preferences); });
  if (!polled) return text(session::kPulseUnavailable);
  if (!polled->ok()) return fail(polled->error());
  FirstPoll& first = polled->value();

  // The cookie may have changed during the poll, so it is read again before anything is stored for
  // the account.
  auto token = session::read_passkey_session(app);
  if (!token.ok()) return fail(token.error());
  if (*token != start.token) return text(session::kSessionChanged);

  // The rest of the first reply (its events, its community data) is not used.
  const json& reply = first.reply.value;
  auto subject = reply.is_object() ? reply.find("subject") : reply.end();
  if (!reply.is_object() || subject == reply.end() || !subject->is_string() ||
      !is_hex_digits(subject->get_ref<const std::string&>(), 64))
    return text(kInvalidPulseAccount);

  if (state->data_folder.empty()) return text(kPulseStorageUnavailable);
  auto store = pulse::load_pulse_memories(state->data_folder / pulse::kMemoryFolder, subject->get<std::string>(), state->protection);
  if (!store.ok()) return fail(store.error());
  auto stored = pulse::store_pulse_preferences(*store, start.preferences);
  if (!stored.ok()) return fail(stored.error());

  auto [sender, receiver] = pulse::RelayChannel::make(settings.pulse.relay_queue);
  {
    auto f = state->fields.lock();
    if (f.poisoned()) return text(session::kPulseUnavailable);
    // A reset raises the generation: an activation started at 7 that finds 8 ends here, before it
    // writes a field.
    if (f->generation != start.generation) return text(kActivationCancelled);
    f->preferences = start.preferences;
    f->data = std::move(*store);
    f->relay_session = start.digest;
    f->relay = sender;  // a sender that was there is dropped
    f->status = std::string(kOnlineStatus);
  }
  // The relay holds no sender of its own: the channel closes with the last one in the state.
  {
    pulse::RelaySender dropped = std::move(sender);
  }
  // The relay continues with the node id and the HTTP client of the first poll.
  auto relay = std::make_unique<PulseRelay>(
      app, RelayStart{start.token, start.generation, std::move(receiver), node, start.preferences, std::move(first.client)});
  auto launched = launch(app, std::move(relay));
  if (!launched.ok()) {
    // No thread takes the commands: the fields say what is true, that no relay runs.
    auto f = state->fields.lock();
    // The lock was free during the launch; if a reset came in between, the fields no longer belong
    // to this activation and stay untouched.
    if (!f.poisoned() && f->generation == start.generation) {
      f->relay.reset();
      f->relay_session.reset();
      f->data.reset();
      f->preferences.reset();
      f->status = std::string(kPulseDisconnected);
    }
    return text(session::kPulseUnavailable);
  }
  return {};
}

void run_pulse_activation(shell::App& app, const session::ActivationStart& start, const RelayLauncher& launch) {
  Status result = activate_pulse_relay(app, start, launch);
  auto state = app.try_state<pulse::State>();
  if (!state) return;
  auto f = state->fields.lock();
  // A later generation may have its own activation under way, whose flag and status must not be
  // overwritten.
  if (f.poisoned() || f->generation != start.generation) return;
  f->activating = false;
  // On success the online status is already set. After a failed launch this replaces the
  // disconnected text with the returned error.
  if (!result.ok()) f->status = result.error();
}

}  // namespace corvane::pulse_relay
