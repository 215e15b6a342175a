#pragma once
// The statistics thread: every cycle the miner's own statistics, the job feed
// and the GPU figures, every sixth cycle the pool's. It takes the mining lock,
// a job monitor's lock and the telemetry lock each on its own, never two at
// once, and runs every request and nvidia-smi with no lock held.
#include <memory>
#include <optional>
#include <string>

#include "core/clock.hpp"
#include "core/settings.hpp"
#include "mining/miner_stats.hpp"
#include "mining/session.hpp"
#include "system/process/launcher.hpp"
#include "telemetry/telemetry.hpp"

namespace corvane::mining {

// nvidia-smi's GPU text: nothing when it cannot run, ends other than with 0,
// runs past its bound, writes more than the cap on either stream, or writes
// anything but UTF-8. It runs as a job child of launcher, so that the desktop
// program's end, however it ends, also ends one that hangs.
std::optional<std::string> query_gpu_text(process::Launcher& launcher, const MiningSettings& settings,
                                          const ProcessSettings& process);

struct MinerStats {
  std::shared_ptr<State> mining;
  std::shared_ptr<telemetry::State> telemetry;
  std::shared_ptr<const Clock> clock;
  Settings settings;
  std::shared_ptr<process::Launcher> launcher;  // the program's one
  int counter = 0;

  void cycle();
};

}  // namespace corvane::mining
