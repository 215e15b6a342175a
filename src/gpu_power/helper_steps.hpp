#pragma once
// The steps of the root helper corvane-gpu-power before and around the
// limiter: its two numbers, the check that the id still names the miner it
// was given, the ready line and the detach, the machine-wide lock, and the
// wait for the miner's end on its pidfd.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/clock.hpp"
#include "core/result.hpp"
#include "core/settings.hpp"
#include "gpu_power/nvidia_smi_runner.hpp"
#include "gpu_power/power_limiter.hpp"
#include "system/process/unique_fd.hpp"

namespace corvane::gpu_power {

inline constexpr int kOtherProcess = 1;
inline constexpr int kLockNotObtained = 2;
inline constexpr int kUsage = 64;

inline constexpr std::string_view kReadyLine = "corvane-gpu-power ready";
inline constexpr const char* kLockFileName = "lock";

struct MinerArguments {
  pid_t pid = 0;
  std::uint64_t start_time = 0;  // clock ticks after boot, as /proc gives it
};

// Exactly two plain decimal numbers (digits only), a pid above 0 and a start time.
std::optional<MinerArguments> parse_helper_arguments(int argc, const char* const* argv);

// Writes the ready line to standard output, then leaves the caller's wait:
// fork, the parent ends with 0, the child starts its own session with
// /dev/null on its standard streams. Returns only in the child; false when
// that could not be done (the caller ends with an error).
bool announce_and_detach();

// The miner's pidfd, taken before the check, so that the checked id cannot
// be reused under it; nothing when the id now names another process.
std::optional<process::UniqueFd> open_miner(const MinerArguments& miner);

// Waits on the pidfd of open_miner.
class PidfdMinerWatch final : public MinerWatch {
 public:
  explicit PidfdMinerWatch(process::UniqueFd pidfd) : pidfd_(std::move(pidfd)) {}
  bool running() override { return !ended_within(std::chrono::milliseconds(0)); }
  bool ended_within(std::chrono::milliseconds wait) override;

 private:
  process::UniqueFd pidfd_;
};

// The exclusive flock on "lock" in folder, held while the descriptor lives.
// The folder is made 0700 when missing and must belong to this user with no
// rights for group or others, and be no symbolic link; the lock file no link
// either. Tries until wait has passed.
Result<process::UniqueFd> take_power_lock(const std::filesystem::path& folder, std::chrono::milliseconds wait,
                                          Clock& clock);

// What the helper works with: the built-in settings, or in the test variant
// the values of the file beside it.
struct HelperConfig {
  NvidiaSmiProgram nvidia_smi;
  std::filesystem::path lock_folder;
  std::chrono::milliseconds lock_wait{5'000};
  LimiterTimings timings;
};

HelperConfig helper_config(const Settings& settings);

// Everything after the detach, for the miner open_miner found: the lock
// (kLockNotObtained), then the limiter and its code.
int run_helper(process::UniqueFd miner, const HelperConfig& config, Clock& clock);

}  // namespace corvane::gpu_power
