#include "main/program_launcher.hpp"

namespace corvane::main {

std::shared_ptr<process::Launcher> program_launcher(const Settings& settings) {
  static const std::shared_ptr<process::Launcher> launcher = std::make_shared<process::Launcher>(settings.process);
  return launcher;
}

}  // namespace corvane::main
