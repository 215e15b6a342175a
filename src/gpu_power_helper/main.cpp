// corvane-gpu-power PID START: the root helper that pkexec starts for one
// miner process. It checks that the id still names the process that started
// at START (holding its pidfd, so the id cannot be reused meanwhile); only
// then it prints one ready line and detaches, so that the desktop's wait ends
// on a helper that will watch that miner. Then it takes the machine-wide lock
// and limits the GPUs' power until that process ends. It trusts nothing but
// its two numbers: its programs, folders and times are built in.
#include <cstdio>

#include "core/clock.hpp"
#include "core/settings.hpp"
#include "gpu_power/helper_steps.hpp"
#ifdef CORVANE_GPU_POWER_TEST_VARIANT
#include "gpu_power_helper/test_variant.hpp"
#endif

int main(int argc, char** argv) {
  using namespace corvane::gpu_power;
  auto miner = parse_helper_arguments(argc, argv);
  if (!miner) {
    std::fprintf(stderr, "usage: corvane-gpu-power PID START\n");
    return kUsage;
  }
  HelperConfig config = helper_config(corvane::Settings{});
#ifdef CORVANE_GPU_POWER_TEST_VARIANT
  auto variant = corvane::gpu_power_helper::read_test_variant(config);
  if (!variant) {
    std::fprintf(stderr, "%s\n", variant.error().c_str());
    return kUsage;
  }
#endif
  auto pidfd = open_miner(*miner);
  int code = kOtherProcess;
  if (pidfd) {
    if (!announce_and_detach()) return kUsage;
    corvane::SystemClock clock;
    code = run_helper(std::move(*pidfd), config, clock);
  }
#ifdef CORVANE_GPU_POWER_TEST_VARIANT
  corvane::gpu_power_helper::record_outcome(*variant, code);
#endif
  return code;
}
