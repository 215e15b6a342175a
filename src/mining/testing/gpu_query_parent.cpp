// Stand-in for the desktop program while its statistics thread waits on
// nvidia-smi: queries the program named by argv[1] through a launcher of its
// own, with a bound far past any test, until it is killed.
#include <chrono>

#include "core/settings.hpp"
#include "mining/miner_stats_thread.hpp"
#include "system/process/launcher.hpp"

int main(int argc, char** argv) {
  using namespace std::chrono_literals;
  if (argc != 2) return 2;
  corvane::Settings settings;
  settings.mining.nvidia_smi = argv[1];
  settings.mining.nvidia_smi_timeout = 600s;
  corvane::process::Launcher launcher(settings.process);
  (void)corvane::mining::query_gpu_text(launcher, settings.mining, settings.process);
  return 3;  // the query was not meant to end
}
