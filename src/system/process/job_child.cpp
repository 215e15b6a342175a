#include <signal.h>
#include "system/process/pidfd.hpp"
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "system/process/launcher.hpp"
#include "system/process/launcher_core.hpp"

namespace corvane::process {

JobChild::JobChild() noexcept = default;

JobChild::JobChild(JobChild&& other) noexcept
    : core_(std::move(other.core_)), job_(std::move(other.job_)), executable_(std::move(other.executable_)) {}

JobChild& JobChild::operator=(JobChild&& other) noexcept {
  if (this != &other) {
    release();
    core_ = std::move(other.core_);
    job_ = std::move(other.job_);
    executable_ = std::move(other.executable_);
  }
  return *this;
}

JobChild::~JobChild() { release(); }

void JobChild::release() noexcept {
  if (job_) {
    try {
      (void)stop_job(*this);
    } catch (...) {
      // Giving the job up below ends it anyway.
    }
  }
  if (job_) {
    // Stop did not confirm the end: kill again, let the keeper go (it kills
    // the group once more) and leave the reaping to the launcher thread.
    detail::kill_job(*job_);
    job_->keeper_pipe.reset();
    core_->adopt(std::move(job_->pidfd));
    core_->adopt(std::move(job_->keeper_pidfd));
    job_.reset();
  }
  executable_.reset();
  core_.reset();
}

bool JobChild::held() const noexcept { return job_ != nullptr; }
pid_t JobChild::pid() const noexcept { return job_ ? job_->pid : 0; }
pid_t JobChild::process_group() const noexcept { return job_ ? job_->group : 0; }
int JobChild::pidfd() const noexcept { return job_ ? job_->pidfd.get() : -1; }
int JobChild::executable_fd() const noexcept { return executable_.get(); }

bool JobChild::running() const {
  return job_ && !wait_for_exit(job_->pidfd.get(), std::chrono::milliseconds(0));
}

std::optional<int> JobChild::exit_code() const {
  // Once the keeper has been let go it reaps the child, and the pid is no
  // longer the job's.
  if (!job_ || !job_->keeper_pipe || !job_->pidfd) return std::nullopt;
  if (!wait_for_exit(job_->pidfd.get(), std::chrono::milliseconds(0))) return std::nullopt;
  if (!job_->end && job_->end_report) {
    // The keeper learns of the end as we do; its report follows at once.
    if (wait_for_exit(job_->end_report.get(), std::chrono::milliseconds(1000))) {
      int record[2] = {0, 0};
      ssize_t n;
      do {
        n = ::read(job_->end_report.get(), record, sizeof record);
      } while (n < 0 && errno == EINTR);
      if (n == static_cast<ssize_t>(sizeof record)) job_->end = std::pair{record[0], record[1]};
    }
    job_->end_report.reset();
  }
  if (!job_->end || job_->end->first != CLD_EXITED) return std::nullopt;
  return job_->end->second;
}

namespace {

constexpr const char* kStillEnding = "Waiting for miner termination";

// Both have ended: the child is reaped by the keeper, the keeper by the launcher.
void release_stopped(detail::LauncherCore& core, std::unique_ptr<detail::JobHandles>& job) {
  job->pidfd.reset();
  detail::reap_keeper(core, *job, std::chrono::milliseconds(0));
  job.reset();
}

}  // namespace

Status begin_stop_job(JobChild& child) {
  if (!child.job_) return {};  // stopping twice is harmless
  detail::JobHandles& job = *child.job_;
  bool killed = send_pidfd_signal(job.pidfd.get(), SIGKILL) == 0 || errno == ESRCH;
  if (!killed && !wait_for_exit(job.pidfd.get(), std::chrono::milliseconds(0))) {
    return fail("Unable to confirm miner stop");
  }
  detail::kill_job(job);
  // The keeper now kills the group and every descendant it holds, also those
  // that left the group, reaps them and ends: its end confirms the stop.
  job.keeper_pipe.reset();
  if (!job.stop_begun) job.stop_begun = std::chrono::steady_clock::now();
  return {};
}

Result<StopProgress> stop_job_progress(JobChild& child) {
  if (!child.job_) return StopProgress::Ended;
  detail::JobHandles& job = *child.job_;
  detail::LauncherCore& core = *child.core_;
  const auto at_once = std::chrono::milliseconds(0);
  if (core.seams().wait(job.pidfd.get(), at_once) &&
      (!job.keeper_pidfd || core.seams().wait(job.keeper_pidfd.get(), at_once))) {
    release_stopped(core, child.job_);
    return StopProgress::Ended;
  }
  if (!job.stop_begun || std::chrono::steady_clock::now() - *job.stop_begun < core.settings().stop_wait) {
    return StopProgress::Ending;
  }
  return fail(kStillEnding);
}

Status finish_run(JobChild& child) {
  if (!child.job_) return {};
  if (child.job_->keeper_pipe) {
    char let_go = 'l';
    ssize_t n;
    do {
      n = ::write(child.job_->keeper_pipe.get(), &let_go, 1);
    } while (n < 0 && errno == EINTR);
  }
  return stop_job(child);
}

Status stop_job(JobChild& child) {
  if (auto begun = begin_stop_job(child); !begun || !child.job_) return begun;
  detail::JobHandles& job = *child.job_;
  detail::LauncherCore& core = *child.core_;
  if (!core.seams().wait(job.pidfd.get(), core.settings().stop_wait)) return fail(kStillEnding);
  if (job.keeper_pidfd && !core.seams().wait(job.keeper_pidfd.get(), core.settings().stop_wait)) {
    return fail(kStillEnding);
  }
  release_stopped(core, child.job_);
  return {};
}

}  // namespace corvane::process
