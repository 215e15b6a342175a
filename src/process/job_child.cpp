#include <signal.h>
#include "process/pidfd.hpp"
#include <sys/wait.h>

#include <cerrno>

#include "process/launcher.hpp"
#include "process/launcher_core.hpp"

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
  if (!job_) return std::nullopt;
  for (;;) {
    siginfo_t info{};
    // WNOWAIT: the child stays unreaped, so its pid and group id stay ours
    // until stop_job.
    if (::waitid(P_PIDFD, static_cast<id_t>(job_->pidfd.get()), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
      if (info.si_pid != 0 && info.si_code == CLD_EXITED) return info.si_status;
      return std::nullopt;
    }
    if (errno != EINTR) return std::nullopt;
  }
}

Status stop_job(JobChild& child) {
  if (!child.job_) return {};  // stopping twice is harmless
  detail::JobHandles& job = *child.job_;
  detail::LauncherCore& core = *child.core_;

  bool killed = send_pidfd_signal(job.pidfd.get(), SIGKILL) == 0 || errno == ESRCH;
  ::killpg(job.group, SIGKILL);  // the child's descendants and the keeper
  if (!killed && !wait_for_exit(job.pidfd.get(), std::chrono::milliseconds(0))) {
    return fail("Unable to confirm miner stop");
  }
  if (!core.seams().wait(job.pidfd.get(), core.settings().stop_wait)) {
    return fail("Waiting for miner termination");
  }
  core.adopt(std::move(job.pidfd));  // reaps it at once
  detail::reap_keeper(core, job);
  child.job_.reset();
  return {};
}

}  // namespace corvane::process
