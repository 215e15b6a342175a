#pragma once
// Installs the feed engine's command body (solar_state) into the dispatcher.
#include <memory>

#include "commands/dispatcher.hpp"
#include "core/clock.hpp"

namespace corvane::feeds {

// solar_state reaches feeds::State and pulse_gate::SessionGate through
// the application's managed states; the active view is timed on the clock.
void install_solar_commands(commands::Dispatcher& dispatcher, std::shared_ptr<const Clock> clock);

}  // namespace corvane::feeds
