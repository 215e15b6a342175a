#include "system/process/launcher_core.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include "system/process/pidfd.hpp"
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <stdexcept>

namespace corvane::process {

bool wait_for_exit(int pidfd, std::chrono::milliseconds limit) {
  using std::chrono::steady_clock;
  const auto deadline = steady_clock::now() + limit;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now());
    if (left.count() < 0) left = std::chrono::milliseconds(0);
    pollfd p{pidfd, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return true;  // only a timed-out wait means "still running"
  }
}

namespace detail {

LauncherCore::LauncherCore(ProcessSettings settings, LauncherSeams seams)
    : settings_(std::move(settings)), seams_(std::move(seams)) {
  if (!seams_.wait) seams_.wait = wait_for_exit;
  wake_fd_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake_fd_) throw std::runtime_error("Cannot start the process launcher");
  thread_ = std::thread([this] { loop(); });
}

LauncherCore::~LauncherCore() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake();
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();  // the last holder went away on the launcher thread itself
    return;
  }
  thread_.join();
  for (auto& fd : adopted_) reap_if_ended(fd.get());
}

void LauncherCore::wake() {
  std::uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(wake_fd_.get(), &one, sizeof one);
}

void LauncherCore::run(const std::function<void()>& task) {
  std::packaged_task<void()> job(task);
  auto finished = job.get_future();
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(job));
  }
  wake();
  finished.get();
}

void LauncherCore::adopt(UniqueFd pidfd) {
  if (!pidfd) return;
  if (reap_if_ended(pidfd.get())) return;
  {
    std::lock_guard lock(mutex_);
    adopted_.push_back(std::move(pidfd));
  }
  wake();
}

void LauncherCore::loop() {
  // Signals for the program go to other threads; children undo this mask.
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);

  std::vector<pollfd> watched;
  for (;;) {
    std::deque<std::packaged_task<void()>> tasks;
    bool stopping = false;
    {
      std::lock_guard lock(mutex_);
      tasks.swap(tasks_);
      stopping = stopping_;
      for (std::size_t i = 0; i < adopted_.size();) {
        if (reap_if_ended(adopted_[i].get())) {
          adopted_.erase(adopted_.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
          ++i;
        }
      }
      watched.assign(1, pollfd{wake_fd_.get(), POLLIN, 0});
      for (auto& fd : adopted_) watched.push_back(pollfd{fd.get(), POLLIN, 0});
    }
    for (auto& task : tasks) task();
    if (!tasks.empty()) continue;
    if (stopping) return;
    if (::poll(watched.data(), watched.size(), -1) > 0 && (watched[0].revents & POLLIN)) {
      std::uint64_t count = 0;
      [[maybe_unused]] ssize_t n = ::read(wake_fd_.get(), &count, sizeof count);
    }
  }
}

void kill_job(const JobHandles& job) {
  if (job.pidfd) send_pidfd_signal(job.pidfd.get(), SIGKILL);
  // Unreaped by the keeper until its pipe ends: the pid and group id are still the job's.
  if (!job.keeper_pipe) return;
  if (!job.pidfd && job.pid > 0) ::kill(job.pid, SIGKILL);
  if (job.group > 0) ::killpg(job.group, SIGKILL);
}

bool reap_if_ended(int pidfd) {
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PIDFD, static_cast<id_t>(pidfd), &info, WEXITED | WNOHANG) == 0) return info.si_pid != 0;
    if (errno == EINTR) continue;
    return true;  // ECHILD: reaped elsewhere, or children are reaped automatically
  }
}

bool reap_keeper(LauncherCore& core, JobHandles& job, std::chrono::milliseconds limit) {
  job.keeper_pipe.reset();
  bool ended = !job.keeper_pidfd || wait_for_exit(job.keeper_pidfd.get(), limit);
  core.adopt(std::move(job.keeper_pidfd));  // reaps it at once, or once it has ended
  job.keeper = 0;
  job.group = 0;
  return ended;
}

bool end_job(LauncherCore& core, JobHandles& job, std::chrono::milliseconds limit) {
  kill_job(job);
  bool ended = true;
  if (job.pidfd) {
    ended = core.seams().wait(job.pidfd.get(), limit);
    if (ended && reap_if_ended(job.pidfd.get())) {
      job.pidfd.reset();
    } else {
      core.adopt(std::move(job.pidfd));
    }
  }
  // Without a pidfd the child sits killed in its gate read; the keeper reaps it.
  job.pid = 0;
  return reap_keeper(core, job, std::chrono::milliseconds(1000)) && ended;
}

}  // namespace detail
}  // namespace corvane::process
