#pragma once
// Switching the relay on: the first poll, the account's memory store, the
// fields of pulse::State under the activation's generation, then the thread.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "pulse_relay/relay_loop.hpp"
#include "session/passkey_gate.hpp"

namespace corvane::pulse_relay {

inline constexpr std::string_view kInvalidPulseAccount = "Invalid Pulse account";
inline constexpr std::string_view kPulseStorageUnavailable = "Pulse storage unavailable";
inline constexpr std::string_view kActivationCancelled = "Pulse activation cancelled";

// Starts the relay's own thread (set-up starts the program's thread
// "pulse-relay"; tests drive the relay's cycles themselves).
using RelayLauncher = std::function<Status(shell::App&, std::unique_ptr<PulseRelay>)>;

// The body of the relay's thread, run once: the relay's cycles until it
// leaves or the thread is stopped.
std::function<void(std::stop_token)> relay_thread_body(std::unique_ptr<PulseRelay> relay);

// 16 random bytes as 32 lower-case hexadecimal digits.
std::string new_node_id();

struct FirstPoll {
  net::HttpClient client;
  LiveReply reply;
};

// The first "poll" of an activation, with nothing blocked or acknowledged.
// Blocking.
Result<FirstPoll> pulse_relay_poll(const Settings& settings, std::string_view token, std::string_view node,
                                   const pulse::Preferences& preferences);

// Runs on a task; the poll goes to a blocking worker. On success the relay
// runs and pulse::State holds its fields; a failure text is not written.
Status activate_pulse_relay(shell::App& app, const session::ActivationStart& start, const RelayLauncher& launch);

// The automatic activation of the session gate: clears `activating` and, on
// failure, shows the text, both only while the generation is unchanged.
void run_pulse_activation(shell::App& app, const session::ActivationStart& start, const RelayLauncher& launch);

}  // namespace corvane::pulse_relay
