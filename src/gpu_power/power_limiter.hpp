#pragma once
// The power-limiting run of the helper: lower each NVIDIA GPU to about 87 %
// of its default limit, lower it further in steps while it stays hot, and
// when the miner ends put back the saved limit of every GPU whose limit is
// still the last one set here. A limit changed from outside wins: that GPU
// is left alone for good, not even restored.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.hpp"

namespace corvane::gpu_power {

// Runs nvidia-smi with the arguments: its standard output when it exited 0,
// else nothing.
using NvidiaSmi = std::function<std::optional<std::string>(const std::vector<std::string>& args)>;

// The miner this run serves.
class MinerWatch {
 public:
  virtual ~MinerWatch() = default;
  virtual bool running() = 0;
  // Waits at most the duration; true when the miner has ended by then.
  virtual bool ended_within(std::chrono::milliseconds wait) = 0;
};

struct LimiterTimings {
  std::chrono::milliseconds sample_interval{3'000};
  // Least time between two cuts of one GPU below the always-cut temperature.
  std::chrono::milliseconds cut_gap{20'000};
};

inline constexpr double kHotCelsius = 78;
inline constexpr double kAlwaysCutCelsius = 80;
inline constexpr int kHotSamplesNeeded = 2;

inline constexpr int kLimiterDone = 0;
inline constexpr int kFirstQueryFailed = 3;
inline constexpr int kLimiterError = 4;

inline constexpr const char* kCsvFormat = "--format=csv,noheader,nounits";
inline constexpr const char* kFirstQuery =
    "--query-gpu=uuid,power.limit,power.default_limit,power.min_limit,power.max_limit";
inline constexpr const char* kSampleQuery = "--query-gpu=uuid,power.limit,temperature.gpu";
inline constexpr const char* kLimitQuery = "--query-gpu=power.limit";

// The whole run; the restore runs whatever ended it. kLimiterDone,
// kFirstQueryFailed, or kLimiterError when something threw.
int limit_gpu_power(const NvidiaSmi& smi, MinerWatch& miner, const Clock& clock, const LimiterTimings& timings);

}  // namespace corvane::gpu_power
