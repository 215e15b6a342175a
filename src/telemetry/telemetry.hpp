#pragma once
// What the miner statistics thread gathers about the running miner, its GPUs
// and the pool, and mining_state reads back: four values behind the
// telemetry lock, all absent until the thread fills them.
#include <optional>
#include <string>

#include "core/guarded.hpp"
#include "core/strict_json.hpp"

namespace corvane::telemetry {

// A sample tied to the payout address and worker it was taken for, so that a
// reader can refuse one that belongs to an earlier identity or launch.
struct WorkerSample {
  std::string wallet;
  std::string worker;
  json sample;  // the miner sample or the pool worker sample, an object
};

struct Telemetry {
  std::optional<double> pool_hashrate;
  std::optional<std::string> gpu;
  std::optional<WorkerSample> worker_stats;
  std::optional<WorkerSample> local_stats;
};

// The managed telemetry state; the telemetry lock comes after the mining lock
// and before a job monitor's lock.
struct State {
  Guarded<Telemetry> telemetry;
};

}  // namespace corvane::telemetry
