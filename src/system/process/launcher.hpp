#pragma once
// Every program we download or ship is started here, as a "job child": it
// waits behind a gate until we have taken hold of it, then runs with a fixed
// minimal environment, and it dies with the desktop program.
//
// How the job object is formed on Linux:
//   job object          a tiny keeper process of ours, a child subreaper that forks
//                       the child, which leads a process group of its own. The keeper
//                       blocks on a pipe whose only writer is the desktop program; when
//                       the pipe ends (a stop, a release, or the desktop program ending
//                       however it ends) the keeper kills the group, then every
//                       descendant it holds: as a subreaper it inherits each process
//                       below it that lost its parent, also one that left the group
//                       (setsid/setpgid). It reaps nothing before, so the child's pid
//                       and group id cannot be reused while the job is held.
//   kill on job close   the child also carries PR_SET_PDEATHSIG SIGKILL, tied to the
//                       keeper (the kernel drops it when a set-user-ID program such as
//                       pkexec is executed; the keeper's kill still reaches that one).
//   suspended / resume  the child waits on a gate pipe before fexecve; resume is
//                       one byte written to the gate.
//   process handle      a pidfd of the child; an ended child stays unreaped until
//                       stop_job, so its pid stays the job's. The keeper, its parent,
//                       reports how it ended through a pipe (/proc hides the exit
//                       status of a set-user-ID program from its user).
//   TerminateJobObject  SIGKILL to the child and its group, then the keeper's sweep
//                       of every descendant; the keeper's end confirms it.
//   creation time       start time from /proc/<pid>/stat (field 22, clock ticks
//                       since boot).
//   locked executable   the descriptor passed in is executed (fexecve); callers pass
//                       the sealed copy that was hashed, so no change of the file
//                       after the check can run.
//
// Failure sentences of launch_in_job, by the step that gives them:
//   "Invalid install path"           path empty or not valid UTF-8
//   "Invalid directory"              path not absolute (no parent folder), or its
//                                    parent folder not valid UTF-8
//   "Cannot create miner job"        the keeper's pipe or fork fails
//   "Cannot protect miner lifecycle" the keeper cannot lead a process group of its own
//                                    or become a child subreaper, or no pidfd for it
//   "Cannot launch verified miner"   an argument holds a zero byte; no usable executable
//                                    descriptor; gate pipe, /dev/null or fork fail; or
//                                    the child cannot enter the folder or fexecve fails
//                                    (it tells so through a close-on-exec status pipe,
//                                    and is confirmed ended first)
//   "Miner launch safely stopped"    the child cannot join the group, no pidfd, or the
//                                    gate cannot be released. Given only once the
//                                    killed child is confirmed ended.
//   "Unable to confirm miner stop"   after a failed launch the killed child did not end
//                                    within aborted_launch_wait; it is reaped later.
// stop_job: "Unable to confirm miner stop" (the kill was refused and the child
// still runs), "Waiting for miner termination" (the child or a descendant did
// not end within stop_wait; the record stays held and a later stop tries again).
// begin_stop_job and stop_job_progress are the same stop in two halves that
// never wait, for callers that must not block (the window's thread).
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "core/settings/process.hpp"
#include "system/process/unique_fd.hpp"

namespace corvane::process {

namespace detail {
class LauncherCore;
struct JobHandles;
struct LaunchRequest;
}  // namespace detail

// Names one process unambiguously: a pid is reused, a (pid, start time) pair not.
struct ChildIdentity {
  std::uint32_t pid = 0;
  std::uint64_t start_time = 0;  // clock ticks since boot
  bool operator==(const ChildIdentity&) const = default;
};

// How far a stop that does not wait has got (stop_job_progress).
enum class StopProgress { Ended, Ending };

// One started child. Move-only. Releasing it (destruction or assignment over
// it) runs stop_job and ignores the result, then gives up the group and the
// pidfd if still held (the keeper then kills the group and the launcher reaps
// the rest later), then closes the executable.
class JobChild {
 public:
  JobChild() noexcept;
  JobChild(JobChild&& other) noexcept;
  JobChild& operator=(JobChild&& other) noexcept;
  JobChild(const JobChild&) = delete;
  JobChild& operator=(const JobChild&) = delete;
  ~JobChild();

  // Group and process still held, that is: not yet stopped.
  bool held() const noexcept;
  // The child's pid and process group (the child leads it); 0 once stopped.
  pid_t pid() const noexcept;
  pid_t process_group() const noexcept;
  // The child's pidfd, -1 once stopped.
  int pidfd() const noexcept;
  // The executable's descriptor, held until the record is released.
  int executable_fd() const noexcept;

  // A wait of zero time: true while the child has not ended. A stopped or
  // empty record is not running.
  bool running() const;
  // The exit code of a child that has ended by exiting; nothing while it
  // runs, when a signal ended it, or once stopped. Waits at most a moment
  // for the keeper's report of an end that has just happened.
  std::optional<int> exit_code() const;

 private:
  friend class Launcher;
  friend Status finish_run(JobChild& child);
  friend Status stop_job(JobChild& child);
  friend Status begin_stop_job(JobChild& child);
  friend Result<StopProgress> stop_job_progress(JobChild& child);
  void release() noexcept;

  std::shared_ptr<detail::LauncherCore> core_;
  std::unique_ptr<detail::JobHandles> job_;
  UniqueFd executable_;
};

// Waits until the process behind pidfd has ended or limit has passed; true
// when it ended. Tests swap in one that is slower than the child.
using ExitWait = std::function<bool(int pidfd, std::chrono::milliseconds limit)>;

// The real wait: poll on the pidfd.
bool wait_for_exit(int pidfd, std::chrono::milliseconds limit);

// Test seams; the defaults are the real behaviour.
struct LauncherSeams {
  // Every wait for a killed child or its keeper to end (stop_job, failed
  // launches).
  ExitWait wait = wait_for_exit;
  // Asked during the hand-over with the gated child's pid; false makes the
  // hand-over fail as a refused group join would.
  std::function<bool(pid_t child)> hand_over;
};

// A program run for its output (run_captured): executed by its path as given,
// so that a set-user-ID program stays one, in the caller's folder, with
// standard output and error on out and err and the given environment.
struct CapturedLaunch {
  std::filesystem::path program;
  std::vector<std::string> arguments;  // argv[1..]
  std::vector<std::string> environment;
  UniqueFd out, err;
};

// Owns the one long-lived thread that forks every child. Build one at
// start-up and keep it; children keep what they need of it alive themselves.
// May be used from any thread.
class Launcher {
 public:
  explicit Launcher(ProcessSettings settings, LauncherSeams seams = {});
  ~Launcher();
  Launcher(const Launcher&) = delete;
  Launcher& operator=(const Launcher&) = delete;

  // Starts executable_path (full path) with arguments (argv[1..]; argv[0] is
  // the path) in its own folder, by fexecve of executable_fd. The descriptor
  // is consumed in every case: kept in the JobChild, closed on failure.
  Result<JobChild> launch_in_job(const std::filesystem::path& executable_path,
                                 const std::vector<std::string>& arguments, UniqueFd executable_fd);

  // The same job for a program run for its output. Its descriptors are
  // consumed in every case. "Invalid install path" for an empty path or one
  // with a zero byte, else the failures of launch_in_job's later steps.
  Result<JobChild> launch_captured(CapturedLaunch launch);

 private:
  Result<JobChild> start(detail::LaunchRequest& request, UniqueFd executable_fd);

  std::shared_ptr<detail::LauncherCore> core_;
};

// Kills the child, its group and every descendant, and waits (stop_wait) until
// all have ended. An already stopped or empty record succeeds at once.
Status stop_job(JobChild& child);

// The kill of stop_job without its wait; on a record whose stop has begun it
// kills once more. "Unable to confirm miner stop" as stop_job.
Status begin_stop_job(JobChild& child);

// A begun stop, looked at without waiting: Ended once the child and every
// descendant have ended (the record is then released as stop_job releases
// it, and an empty record is Ended), Ending while they may still end within
// stop_wait of the first begin_stop_job, and after that "Waiting for miner
// termination" (the record stays held).
Result<StopProgress> stop_job_progress(JobChild& child);

// The end of a job whose child has ended as it should: its group is killed
// and the record released as stop_job does, but what the child started and
// set apart from its group (a program that detached) is left to run on.
// stop_job's failures.
Status finish_run(JobChild& child);

// (pid, start time) of the record's child; nothing once stopped or when
// /proc cannot be read.
std::optional<ChildIdentity> child_identity(const JobChild& child);
// The same for any pid; nothing when no such process exists.
std::optional<ChildIdentity> child_identity(pid_t pid);

}  // namespace corvane::process
