// Placeholders for the set-up steps of subsystems not built yet.
#include "main/subsystems.hpp"

namespace corvane::subsystems {

void start_coronal_local(shell::App&, const std::filesystem::path&, const std::filesystem::path&) {}

void start_miner_stats(shell::App&) {}

}  // namespace corvane::subsystems
