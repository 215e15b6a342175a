/*
 * Registers solar_image as a gated blocking command whose handler passes the channel to
 * fetch_solar_image. The clock is captured as a shared pointer, so it lives at least as long as
 * the stored handler.
 */
#include "space_view/image_command.hpp"

#include "pulse_gate/gated_command.hpp"
#include "space_view/solar_image.hpp"

namespace corvane::space_view::solar_images {

void install_solar_image_command(commands::Dispatcher& dispatcher, std::shared_ptr<Clock> clock) {
  pulse_gate::install_gated_blocking<State>(
      dispatcher, "solar_image", "Image cache unavailable", "Image task unavailable",
      [clock](State& state, pulse_gate::SessionGate& gate, const commands::CallerView& caller, const Settings& settings,
              const commands::Args& args) {
        return fetch_solar_image(state, gate, caller, settings, *clock, args.text("channel"));
      });
}

}  // namespace corvane::space_view::solar_images
