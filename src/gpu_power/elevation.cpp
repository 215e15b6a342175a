#include "gpu_power/elevation.hpp"

#include <sys/stat.h>

#include "gpu_power/helper_steps.hpp"
#include "system/process/run_captured.hpp"

namespace corvane::gpu_power {

namespace {

bool owned_and_closed(const std::filesystem::path& path, uid_t owner, bool directory) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (directory ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) return false;
  return st.st_uid == owner && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

HelperLaunch helper_launch(const Settings& settings, const std::filesystem::path& program_folder) {
  HelperLaunch launch;
  launch.pkexec = settings.gpu_power.pkexec;
  const std::filesystem::path helper(settings.gpu_power.helper);
  launch.helper = helper.is_absolute() ? helper : program_folder / helper;
  launch.require_root_helper = settings.gpu_power.require_root_helper;
  launch.environment = settings.process.child_environment;
  launch.timeout = settings.gpu_power.elevation_timeout;
  return launch;
}

bool helper_is_trusted(const std::filesystem::path& helper, uid_t owner) {
  std::error_code ec;
  const auto real = std::filesystem::canonical(helper, ec);
  if (ec) return false;
  return owned_and_closed(real, owner, false) && owned_and_closed(real.parent_path(), owner, true);
}

Status run_gpu_power_script(const HelperLaunch& launch, const process::ChildIdentity& miner) {
  std::error_code ec;
  const auto helper = std::filesystem::canonical(launch.helper, ec);
  if (ec || (launch.require_root_helper && !helper_is_trusted(helper))) return fail(kNotApproved);
  auto run = process::run_captured(launch.pkexec,
                                   {helper.string(), std::to_string(miner.pid), std::to_string(miner.start_time)},
                                   launch.environment, process::CaptureLimits{launch.timeout, 4096});
  if (!run || run->exit_code != 0) return fail(kNotApproved);
  const std::string ready = std::string(kReadyLine) + "\n";
  if (run->out.compare(0, ready.size(), ready) != 0) return fail(kNotApproved);
  return {};
}

}  // namespace corvane::gpu_power
