// Set-up of the space view's commands: latest images, archived observations
// and small-body ephemerides, each with its process-wide cache.
#include "space_view/ephemeris_command.hpp"
#include "space_view/solar_ephemeris.hpp"
#include "main/subsystems.hpp"
#include "space_view/image_command.hpp"
#include "space_view/solar_image.hpp"
#include "space_view/observation_command.hpp"
#include "space_view/solar_observation.hpp"

namespace corvane::main {

void install_space_commands(commands::Dispatcher& dispatcher, shell::App& app) {
  const auto clock = app.clock();
  app.manage(std::make_shared<space_view::solar_images::State>());
  app.manage(std::make_shared<space_view::solar_observations::State>());
  app.manage(std::make_shared<space_view::ephemeris::State>());
  space_view::solar_images::install_solar_image_command(dispatcher, clock);
  space_view::solar_observations::install_solar_observation_command(dispatcher, clock);
  space_view::ephemeris::install_solar_ephemeris_command(dispatcher, clock);
}

}  // namespace corvane::main
