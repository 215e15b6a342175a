/*
 * Registers solar_ephemeris as a gated blocking command whose handler passes the body and day to
 * fetch_ephemeris. The handler holds its own share of the clock, which therefore stays alive after
 * the installer returns.
 */
#include "space_view/ephemeris_command.hpp"

#include "space_view/solar_ephemeris.hpp"
#include "pulse_gate/gated_command.hpp"

namespace corvane::space_view::ephemeris {

void install_solar_ephemeris_command(commands::Dispatcher& dispatcher, std::shared_ptr<Clock> clock) {
  pulse_gate::install_gated_blocking<State>(
      dispatcher, "solar_ephemeris", "Ephemeris cache unavailable", "Ephemeris task unavailable",
      [clock](State& state, pulse_gate::SessionGate& gate, const commands::CallerView& caller, const Settings& settings,
              const commands::Args& args) {
        return fetch_ephemeris(state, gate, caller, settings, *clock, args.text("body"), args.i64("day"));
      });
}

}  // namespace corvane::space_view::ephemeris
