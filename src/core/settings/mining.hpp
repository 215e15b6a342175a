#pragma once
// GPU mining: miner archive, pools, statistics, watchdog.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

struct MiningSettings {
};

}  // namespace corvane
