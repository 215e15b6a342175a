#pragma once
// Inside of the launcher: the long-lived thread that forks the children and
// reaps what was given up, and the handles one job child holds.
#include <sys/types.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "system/process/launcher.hpp"

namespace corvane::process::detail {

struct JobHandles {
  pid_t pid = 0;  // the child, a child of the keeper
  UniqueFd pidfd;
  pid_t group = 0;  // the child's pid, which is also the group id
  pid_t keeper = 0;
  UniqueFd keeper_pidfd;
  // Write end; once closed the keeper kills the group and every descendant,
  // reaps them and ends.
  UniqueFd keeper_pipe;
  // Read end of the keeper's report of how the child ended, and what it said
  // (si_code, si_status) once read.
  UniqueFd end_report;
  std::optional<std::pair<int, int>> end;
  // When the first stop began, for the bound of a stop looked at without waiting.
  std::optional<std::chrono::steady_clock::time_point> stop_begun;
};

class LauncherCore : public std::enable_shared_from_this<LauncherCore> {
 public:
  LauncherCore(ProcessSettings settings, LauncherSeams seams);
  ~LauncherCore();
  LauncherCore(const LauncherCore&) = delete;
  LauncherCore& operator=(const LauncherCore&) = delete;

  const ProcessSettings& settings() const { return settings_; }
  const LauncherSeams& seams() const { return seams_; }

  // Runs task on the launcher thread and waits until it is done.
  void run(const std::function<void()>& task);
  // Takes over a child's pidfd; the launcher thread reaps the child once it
  // has ended (at once if it already has).
  void adopt(UniqueFd pidfd);

 private:
  void loop();
  void wake();

  ProcessSettings settings_;
  LauncherSeams seams_;
  UniqueFd wake_fd_;  // eventfd
  std::mutex mutex_;
  std::condition_variable done_;
  std::deque<std::packaged_task<void()>> tasks_;
  std::vector<UniqueFd> adopted_;
  bool stopping_ = false;
  std::thread thread_;
};

// SIGKILL to the child itself and, while the keeper still holds it unreaped,
// to its whole group.
void kill_job(const JobHandles& job);
// Reaps the ended child behind pidfd without blocking; true when it is gone
// (also when someone else reaped it already).
bool reap_if_ended(int pidfd);
// Lets the keeper go (it ends every descendant), waits at most limit for it
// to end, and reaps it or hands it over. True when it ended in time.
bool reap_keeper(LauncherCore& core, JobHandles& job, std::chrono::milliseconds limit);
// Kills the group, waits for the child with the core's wait, and reaps
// child and keeper. Gives up whatever has not ended to the core. True when
// the child was confirmed ended.
bool end_job(LauncherCore& core, JobHandles& job, std::chrono::milliseconds limit);

}  // namespace corvane::process::detail
