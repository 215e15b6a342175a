#pragma once
// The Pulse page's commands: pulse_state (the snapshot, events taken once),
// pulse_action (the user's gestures, queued for the relay) and pulse_enable
// (the preferences, and the relay switched on or off).
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "commands/dispatcher.hpp"
#include "pulse_gate/session_gate.hpp"
#include "pulse_relay/activation.hpp"

namespace corvane::pulse_relay {

inline constexpr std::string_view kPulseStatusUnavailable = "Pulse status unavailable";
inline constexpr std::string_view kPulseActionUnavailable = "Pulse action unavailable";
inline constexpr std::string_view kEnablePulseFirst = "Enable Pulse first";
inline constexpr std::string_view kInvalidPulse = "Invalid Pulse";
inline constexpr std::string_view kInvalidReaction = "Invalid reaction";
inline constexpr std::string_view kInvalidPulseAction = "Invalid Pulse action";
inline constexpr std::string_view kPulseBusyTryAgain = "Pulse busy; try again";
inline constexpr std::string_view kPulseBusy = "Pulse busy";
inline constexpr std::string_view kPreferencesInvalid = "PREFERENCES_INVALID";
inline constexpr std::string_view kPulseReconnecting = "Pulse reconnecting; try again shortly";
inline constexpr std::int64_t kMoodAheadLimit = 86'400;

struct PulseAction {
  std::string action;
  std::optional<std::string> subject = {};
  std::optional<std::string> pulse = {};
  std::optional<std::string> reaction = {};
};

// Blocking: the caller, the session and the relay's session checked, then
// the snapshot; the waiting events are taken out.
Result<ordered_json> read_pulse_status(shell::App& app, pulse_gate::SessionGate& gate, const commands::CallerView& caller);

// Blocking: every check, the block list and the queueing under one hold of the Pulse lock.
Result<json> run_pulse_action(shell::App& app, pulse_gate::SessionGate& gate, const commands::CallerView& caller,
                              const PulseAction& action);

// Runs on a task: stores the preferences and starts, updates or stops the relay.
Status enable_pulse(shell::App& app, pulse_gate::SessionGate& gate, const commands::CallerView& caller,
                    const pulse::Preferences& preferences, const RelayLauncher& launch);

void install_pulse_commands(commands::Dispatcher& dispatcher, std::weak_ptr<shell::App> app, RelayLauncher launch);

}  // namespace corvane::pulse_relay
