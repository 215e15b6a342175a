#pragma once
// Installs solar_ephemeris: ephemeris::State and the session gate come from
// the application's managed states.
#include <memory>

#include "commands/dispatcher.hpp"
#include "core/clock.hpp"

namespace corvane::space_view::ephemeris {

void install_solar_ephemeris_command(commands::Dispatcher& dispatcher, std::shared_ptr<Clock> clock);

}  // namespace corvane::space_view::ephemeris
