#pragma once
// The reader state of the running miner's log file, one per launch, shared by
// the session and the statistics thread. The log file goes with it: when the
// last share drops, the file is closed and removed (the miner wrote through a
// descriptor of its own, and has ended by then, or ends without its log).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/guarded.hpp"
#include "system/process/unique_fd.hpp"

namespace corvane::mining {

struct JobLog {
  std::string pending;  // what follows the last complete line read so far
  process::UniqueFd file;
  std::uint64_t jobs = 0;
  std::set<std::string> overheated;  // GPU indices paused for heat
};

struct JobMonitor {
  JobMonitor(std::filesystem::path log_path, process::UniqueFd file)
      : path(std::move(log_path)), log(std::in_place, JobLog{{}, std::move(file), 0, {}}) {}
  ~JobMonitor();
  JobMonitor(const JobMonitor&) = delete;
  JobMonitor& operator=(const JobMonitor&) = delete;

  const std::filesystem::path path;
  Guarded<JobLog> log;  // the job-monitor lock, after the telemetry lock
};

// "rigel-" + worker + ".log"
std::string miner_log_name(std::string_view worker);

// Creates the log file new: O_CREAT|O_EXCL|O_RDWR|O_CLOEXEC|O_NOFOLLOW, 0600.
// Nothing when a file (or link) of that name exists or it cannot be made.
std::optional<process::UniqueFd> create_miner_log(const std::filesystem::path& path);

// Removes the miner logs ("rigel-cv" + 12 hex digits + ".log") of the folder
// that no process holds open: left behind by a program that ended before its
// monitor did. A write lease is granted only while nobody else has the file
// open. Returns how many were removed.
int sweep_stale_miner_logs(const std::filesystem::path& folder);

}  // namespace corvane::mining
