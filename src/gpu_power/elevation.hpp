#pragma once
// run_gpu_power_script: starts the root helper corvane-gpu-power through
// pkexec for one miner process. It blocks while the system asks for
// consent, so it runs only on a blocking worker or a thread of its own.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "core/settings.hpp"
#include "system/process/launcher.hpp"

namespace corvane::gpu_power {

inline constexpr const char* kNotApproved = "The system did not approve GPU power control.";

struct HelperLaunch {
  std::string pkexec;
  std::filesystem::path helper;
  bool require_root_helper = true;
  std::vector<std::string> environment;
  std::chrono::milliseconds timeout{600'000};
};

// The launch from the settings; a helper given by file name lies in the program's folder.
HelperLaunch helper_launch(const Settings& settings, const std::filesystem::path& program_folder);

// True when the helper is a plain file owned by owner that neither group nor
// others may write, in a folder of the same kind: a file root runs must not
// be one the user can change or swap.
bool helper_is_trusted(const std::filesystem::path& helper, uid_t owner = 0);

// pkexec with the helper's absolute path and the two numbers, its own
// process (not the miner's job, no parent-death signal). Success only when
// pkexec exits 0 after the helper's ready line; anything else, a refused
// prompt included, fails with kNotApproved.
Status run_gpu_power_script(const HelperLaunch& launch, const process::ChildIdentity& miner);

}  // namespace corvane::gpu_power
