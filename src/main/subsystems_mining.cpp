// Set-up steps of GPU mining and the payout identity.
#include "commands/guards.hpp"
#include "main/subsystems.hpp"
#include "mining/session.hpp"
#include "mining/watchdog.hpp"
#include "notifications/commands.hpp"
#include "pairing/command_bodies.hpp"
#include "pairing/issuer.hpp"
#include "pairing/renewal_script.hpp"
#include "pairing/threads.hpp"
#include "pulse/desktop_chat.hpp"
#include "pulse/session_commands.hpp"
#include "pulse/session_gate.hpp"
#include "solar/solar_commands.hpp"

namespace corvane::subsystems {

namespace {
std::shared_ptr<Clock> system_clock() {
  static const std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
  return clock;
}
}  // namespace

void install_command_bodies(commands::Dispatcher& dispatcher, const std::shared_ptr<shell::App>& app) {
  pairing::PayoutServices services;
  services.clock = system_clock();
  std::weak_ptr<shell::App> weak = app;
  services.evaluate_in_main = [weak](const std::string& script) -> std::optional<Status> {
    auto a = weak.lock();
    if (!a || !a->shell().has_webview("main")) return std::nullopt;
    return a->shell().evaluate_script("main", script);
  };
  // A session event of the website ends the Pulse session (the gate is
  // managed at step 1, before any page can call).
  services.clear_pulse_session = [weak] {
    auto a = weak.lock();
    if (!a) return;
    if (auto gate = a->try_state<pulse::SessionGate>()) gate->clear_pulse_session();
  };
  pairing::install_payout_commands(dispatcher, std::move(services));
  pulse::install_session_commands(dispatcher, weak);
  pulse::install_chat_command(dispatcher, weak);
  solar::install_solar_commands(dispatcher);
  notifications::install_notification_commands(dispatcher);
}

void manage_mining_state(shell::App& app, const std::filesystem::path& mining_folder) {
  auto clock = system_clock();
  auto state = std::make_shared<mining::State>(mining_folder, mining::new_mining_session(clock->now_steady()));
  app.manage(state);
  {
    auto session = state->session.lock();
    session->events_folder = mining_folder;
  }
  shell::ShellHooks& hooks = app.hooks();
  hooks.mining_folder = [state] { return state->folder; };
  hooks.miner_running = [state]() -> std::optional<bool> {
    auto session = state->session.lock();
    if (session.poisoned()) return std::nullopt;
    return session->child && !session->child->has_ended();
  };
  hooks.stop_miner = [state, clock](const std::string& reason) {
    auto session = state->session.lock();
    if (session.poisoned()) return;
    (void)mining::stop_miner(*session, *clock, reason);
  };
  hooks.reset_mining_session = [state, clock](const std::string& reason) {
    mining::reset_mining_session_locked(*state, *clock, reason);
  };
}

void manage_pairing_issuer(shell::App& app) { app.manage(std::make_shared<pairing::Issuer>()); }

void start_identity_threads(shell::App& app) {
  pairing::start_identity_verify_thread(app.state<pairing::Issuer>(), app.state<mining::State>(), system_clock(),
                                        app.settings())
      .detach();
}

void start_mining_watchdog(shell::App& app) {
  mining::start_watchdog_thread(app.state<mining::State>(), system_clock(), app.settings().mining.watchdog_period)
      .detach();
}

std::string identity_renewal_script(const shell::App& app) {
  std::string host = commands::service_host_of(app.settings().service.base_url);
  return pairing::identity_renewal_script("https://" + host, app.settings().mining);
}

}  // namespace corvane::subsystems
