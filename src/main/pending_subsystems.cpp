// Placeholders for the set-up steps of subsystems not built yet.
#include "core/guarded.hpp"
#include "main/subsystems.hpp"
#include "pulse/session_gate.hpp"
#include "pulse/state.hpp"

namespace corvane::subsystems {

namespace {
struct PulseSelection {
  bool selected = false;
  bool shown = false;
};
}  // namespace

void manage_pulse_state(shell::App& app) {
  app.manage(std::make_shared<Guarded<pulse::State>>());
  app.manage<pulse::SessionGate>(std::make_shared<pulse::SignedOutGate>());
  auto selection = std::make_shared<Guarded<PulseSelection>>();
  app.manage(selection);
  app.hooks().publish_pulse_visibility = [selection](shell::PulseSelect select, bool shown) {
    selection->with([&](PulseSelection& s) {
      if (select != shell::PulseSelect::Keep) s.selected = select == shell::PulseSelect::Select;
      s.shown = shown;
    });
  };
}

void start_coronal_local(shell::App&, const std::filesystem::path&, const std::filesystem::path&) {}

// The feed engine's start-up (solar::load_solar_state, start_solar_refresh_task)
// and its solar_state body go here once the engine links into the program.
Status manage_solar_state_and_start_feeds(shell::App&, const std::filesystem::path&) { return {}; }

void manage_telemetry(shell::App&) {}

void start_miner_supervisor(shell::App&) {}

void start_miner_stats(shell::App&) {}

void start_presence_heartbeat(shell::App&) {}

}  // namespace corvane::subsystems
