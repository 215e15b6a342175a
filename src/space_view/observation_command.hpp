#pragma once
// Installs solar_observation: solar_observations::State and the session
// gate come from the application's managed states.
#include <memory>

#include "commands/dispatcher.hpp"
#include "core/clock.hpp"

namespace corvane::space_view::solar_observations {

void install_solar_observation_command(commands::Dispatcher& dispatcher, std::shared_ptr<Clock> clock);

}  // namespace corvane::space_view::solar_observations
