#pragma once
// Installs solar_image into the dispatcher: solar_images::State and the
// session gate come from the application's managed states.
#include <memory>

#include "commands/dispatcher.hpp"
#include "core/clock.hpp"

namespace corvane::space_view::solar_images {

void install_solar_image_command(commands::Dispatcher& dispatcher, std::shared_ptr<Clock> clock);

}  // namespace corvane::space_view::solar_images
