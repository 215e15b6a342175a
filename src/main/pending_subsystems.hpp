#pragma once
// The set-up steps whose subsystems are built by later changes. Each keeps
// its place in the set-up order and does the least that the shell relies on;
// the change that builds the subsystem replaces the body here.
#include <filesystem>
#include <string>

#include "shell/app.hpp"

namespace corvane::pending {

// Step 1: pulse::State. Until it exists, the Pulse selection lives here.
void manage_pulse_state(shell::App& app);
// Step 3: the feed cache, solar::State and the thread "solar-public-feeds".
void manage_solar_state_and_start_feeds(shell::App& app, const std::filesystem::path& cache_file);
// Step 4: the thread "coronal-local".
void start_coronal_local(shell::App& app, const std::filesystem::path& work_folder,
                         const std::filesystem::path& engine_folder);
// Step 5: telemetry::Telemetry.
void manage_telemetry(shell::App& app);
// Step 6: mining::State with the session, and the miner supervisor thread.
void manage_mining_and_start_supervisor(shell::App& app, const std::filesystem::path& mining_folder);
// Step 10: pairing::Issuer.
void manage_pairing_issuer(shell::App& app);
// Step 11: identity verification, miner statistics, mining watchdog.
void start_identity_threads(shell::App& app);
void start_miner_stats(shell::App& app);
void start_mining_watchdog(shell::App& app);
// Step 12: the identity-renewal script of the website.
std::string identity_renewal_script(const shell::App& app);
// Step 13: the presence heartbeat thread.
void start_presence_heartbeat(shell::App& app);

}  // namespace corvane::pending
