#pragma once
// The program's one process launcher: its thread forks every child the
// program starts (the miner, the detection tools). Built at first use.
#include <memory>

#include "core/settings.hpp"
#include "system/process/launcher.hpp"

namespace corvane::main {

std::shared_ptr<process::Launcher> program_launcher(const Settings& settings);

}  // namespace corvane::main
