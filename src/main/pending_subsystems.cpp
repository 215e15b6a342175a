#include "main/pending_subsystems.hpp"

#include "core/guarded.hpp"

namespace corvane::pending {

namespace {
struct PulseSelection {
  bool selected = false;
  bool shown = false;
};
}  // namespace

void manage_pulse_state(shell::App& app) {
  auto selection = std::make_shared<Guarded<PulseSelection>>();
  app.manage(selection);
  app.hooks().publish_pulse_visibility = [selection](shell::PulseSelect select, bool shown) {
    selection->with([&](PulseSelection& s) {
      if (select != shell::PulseSelect::Keep) s.selected = select == shell::PulseSelect::Select;
      s.shown = shown;
    });
  };
}

void manage_solar_state_and_start_feeds(shell::App&, const std::filesystem::path&) {}

void start_coronal_local(shell::App&, const std::filesystem::path&, const std::filesystem::path&) {}

void manage_telemetry(shell::App&) {}

void manage_mining_and_start_supervisor(shell::App& app, const std::filesystem::path& mining_folder) {
  shell::ShellHooks& hooks = app.hooks();
  hooks.mining_folder = [mining_folder] { return mining_folder; };
  hooks.miner_running = [] { return std::optional<bool>(false); };
  hooks.stop_miner = [](const std::string&) {};
  hooks.reset_mining_session = [](const std::string&) {};
}

void manage_pairing_issuer(shell::App&) {}

void start_identity_threads(shell::App&) {}
void start_miner_stats(shell::App&) {}
void start_mining_watchdog(shell::App&) {}

std::string identity_renewal_script(const shell::App&) { return ";"; }

void start_presence_heartbeat(shell::App&) {}

}  // namespace corvane::pending
