// Placeholders for the set-up steps of subsystems not built yet.
#include "main/subsystems.hpp"

namespace corvane::subsystems {

void start_coronal_local(shell::App&, const std::filesystem::path&, const std::filesystem::path&) {}

void manage_telemetry(shell::App&) {}

void start_miner_supervisor(shell::App&) {}

void start_miner_stats(shell::App&) {}


}  // namespace corvane::subsystems
