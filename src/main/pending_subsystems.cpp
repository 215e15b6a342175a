// Placeholders for the set-up steps of subsystems not built yet.
#include "main/subsystems.hpp"

namespace corvane::subsystems {

<<<<<<< HEAD
=======
namespace {
struct PulseSelection {
  bool selected = false;
  bool shown = false;
};
}  // namespace

void manage_pulse_state(shell::App& app, const std::filesystem::path& data_folder) {
  app.manage(pulse::make_pulse_state(app.settings().pulse, data_folder, app.identity().identifier));
  app.manage<pulse::SessionGate>(std::make_shared<pulse::SignedOutGate>());
  auto selection = std::make_shared<Guarded<PulseSelection>>();
  app.manage(selection);
  shell::App* owner = &app;  // the application outlives every window event
  app.hooks().publish_pulse_visibility = [selection, owner](shell::PulseSelect select, bool shown) {
    bool visible = false;
    selection->with([&](PulseSelection& s) {
      if (select != shell::PulseSelect::Keep) s.selected = select == shell::PulseSelect::Select;
      s.shown = shown;
      visible = s.selected && s.shown;
    });
    // The feed gate counts a visible Pulse view (managed from set-up step 3 on).
    if (auto solar = owner->try_state<Guarded<solar::State>>()) solar::set_pulse_view_visible(*solar, visible);
  };
}

>>>>>>> main
void start_coronal_local(shell::App&, const std::filesystem::path&, const std::filesystem::path&) {}

void manage_telemetry(shell::App&) {}

void start_miner_supervisor(shell::App&) {}

void start_miner_stats(shell::App&) {}

void start_presence_heartbeat(shell::App&) {}

}  // namespace corvane::subsystems
