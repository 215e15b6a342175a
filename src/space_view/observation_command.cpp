/*
 * Registers solar_observation as a gated blocking command whose handler passes the channel and the
 * requested time to fetch_solar_observation. The handler shares ownership of the clock, so the
 * caller may release its own pointer after installing.
 */
#include "space_view/observation_command.hpp"

#include "pulse_gate/gated_command.hpp"
#include "space_view/solar_observation.hpp"

namespace corvane::space_view::solar_observations {

void install_solar_observation_command(commands::Dispatcher& dispatcher, std::shared_ptr<Clock> clock) {
  pulse_gate::install_gated_blocking<State>(
      dispatcher, "solar_observation", "Observation cache unavailable", "Observation task unavailable",
      [clock](State& state, pulse_gate::SessionGate& gate, const commands::CallerView& caller, const Settings& settings,
              const commands::Args& args) {
        return fetch_solar_observation(state, gate, caller, settings, *clock, args.text("channel"), args.i64("time"));
      });
}

}  // namespace corvane::space_view::solar_observations
