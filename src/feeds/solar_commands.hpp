#pragma once
// Installs the feed engine's command body (solar_state) into the dispatcher.
#include "commands/dispatcher.hpp"

namespace corvane::feeds {

// solar_state reaches feeds::State and pulse_gate::SessionGate through
// the application's managed states.
void install_solar_commands(commands::Dispatcher& dispatcher);

}  // namespace corvane::feeds
