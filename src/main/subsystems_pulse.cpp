// Set-up steps of the account session: pulse::State, the passkey session
// gate and the Pulse visibility hook.
#include "main/subsystems.hpp"
#include "pulse/passkey_gate.hpp"
#include "pulse/state.hpp"
#include "pulse/visibility.hpp"

namespace corvane::subsystems {

void manage_pulse_state(shell::App& app) {
  auto state = std::make_shared<pulse::State>(app.settings().pulse);
  app.manage(state);
  pulse::GateServices services;
  services.clock = std::make_shared<SystemClock>();
  // Until the memory store is wired in, no account has stored preferences,
  // so a resumed relay runs with the defaults.
  services.stored_preferences = [](const json&) -> Result<std::optional<pulse::Preferences>> {
    return std::optional<pulse::Preferences>{};
  };
  // Until the relay is built, an activation only ends itself.
  services.start_activation = pulse::activation_placeholder(state);
  app.manage<pulse::SessionGate>(std::make_shared<pulse::PasskeyGate>(app, std::move(services)));
  shell::App* owner = &app;  // the application outlives every window event
  app.hooks().publish_pulse_visibility = [owner](shell::PulseSelect select, bool shown) {
    pulse::publish_pulse_visibility(*owner, select, shown);
  };
}

}  // namespace corvane::subsystems
