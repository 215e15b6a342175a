#pragma once
// nvidia-smi as the power limiter runs it: the fixed path, no shell, the
// fixed environment of started programs, each run bounded in time and
// output, so that a hung driver cannot hold the restore forever.
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "gpu_power/power_limiter.hpp"

namespace corvane::gpu_power {

struct NvidiaSmiProgram {
  std::string path;
  std::vector<std::string> environment;
  std::chrono::milliseconds time_limit{10'000};
  std::size_t output_cap = 1 << 20;
};

NvidiaSmi nvidia_smi_runner(NvidiaSmiProgram program);

}  // namespace corvane::gpu_power
