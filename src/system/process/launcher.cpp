#include "system/process/launcher.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include "system/process/pidfd.hpp"
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "system/process/launcher_core.hpp"
#include "system/process/utf8.hpp"

namespace corvane::process {

namespace {

constexpr const char* kInvalidPath = "Invalid install path";
constexpr const char* kInvalidDirectory = "Invalid directory";
constexpr const char* kNoJob = "Cannot create miner job";
constexpr const char* kUnprotected = "Cannot protect miner lifecycle";
constexpr const char* kNotLaunched = "Cannot launch verified miner";
constexpr const char* kSafelyStopped = "Miner launch safely stopped";
constexpr const char* kUnconfirmed = "Unable to confirm miner stop";

// What a child that fails before fexecve writes into its status pipe.
struct ChildFailure {
  int step;
  int error;
};

// Everything the forked child uses; built before the fork, since the child of
// a threaded program may only make async-signal-safe calls.
struct ChildPlan {
  pid_t parent = 0;  // the keeper, filled in by the keeper itself
  int gate = -1;
  int status = -1;
  int executable = -1;   // fexecve'd when there is no path
  const char* path = nullptr;  // execve'd when set
  int devnull = -1;
  int out = -1;  // standard output and error; /dev/null when -1
  int err = -1;
  const char* folder = nullptr;  // stays in the caller's when null
  char* const* argv = nullptr;
  char* const* envp = nullptr;
};

// Closes every descriptor from `from` up, except those in keep.
bool close_all_but(unsigned from, int* keep, int count) {
  for (int i = 1; i < count; ++i) {  // insertion sort, no allocation
    for (int j = i; j > 0 && keep[j - 1] > keep[j]; --j) {
      int t = keep[j];
      keep[j] = keep[j - 1];
      keep[j - 1] = t;
    }
  }
  unsigned next = from;
  for (int i = 0; i < count; ++i) {
    if (keep[i] < 0 || static_cast<unsigned>(keep[i]) < next) continue;
    unsigned k = static_cast<unsigned>(keep[i]);
    if (k > next && ::close_range(next, k - 1, 0) != 0) return false;
    next = k + 1;
  }
  return ::close_range(next, ~0U, 0) == 0;
}

[[noreturn]] void child_fails(int status_fd, int step) {
  ChildFailure failure{step, errno};
  [[maybe_unused]] ssize_t n = ::write(status_fd, &failure, sizeof failure);
  ::_exit(127);
}

[[noreturn]] void run_child(const ChildPlan& plan) {
  enum { set_up = 1, enter_folder = 2, exec = 3 };
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) child_fails(plan.status, set_up);
  if (::getppid() != plan.parent) ::_exit(127);  // the keeper already went
  ::setpgid(0, 0);  // leads the job's group; the keeper's own call decides
  if (::dup2(plan.devnull, 0) < 0 || ::dup2(plan.out >= 0 ? plan.out : plan.devnull, 1) < 0 ||
      ::dup2(plan.err >= 0 ? plan.err : plan.devnull, 2) < 0) {
    child_fails(plan.status, set_up);
  }
  int keep[] = {plan.gate, plan.status, plan.executable};
  if (!close_all_but(3, keep, 3)) child_fails(plan.status, set_up);

  // Ignored signals and the launcher thread's mask would survive the exec.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  if (plan.folder && ::chdir(plan.folder) != 0) child_fails(plan.status, enter_folder);

  // "Suspended": nothing runs until the parent has the child in hand.
  char go = 0;
  ssize_t n;
  do {
    n = ::read(plan.gate, &go, 1);
  } while (n < 0 && errno == EINTR);
  if (n != 1) ::_exit(127);

  if (plan.path) {
    ::execve(plan.path, plan.argv, plan.envp);
  } else {
    ::fexecve(plan.executable, plan.argv, plan.envp);
  }
  child_fails(plan.status, exec);
}

// What the keeper reports in place of a pid when it cannot become a subreaper.
constexpr pid_t kNoSubreaper = -2;

// Kills every descendant the keeper holds: its children, and, as a child
// subreaper, every process that lost its parent below it. Each is an unreaped
// child of the keeper when it is killed, so its pid cannot have been reused;
// one reaped, the next round lists the orphans it left. Ends when none is left.
// Only async-signal-safe calls: the keeper is the fork of a threaded program.
void end_descendants() {
  for (;;) {
    int list = ::open("/proc/thread-self/children", O_RDONLY | O_CLOEXEC);
    if (list >= 0) {
      char buffer[4096];
      pid_t pid = 0;
      bool digits = false;
      ssize_t n;
      while ((n = ::read(list, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        for (ssize_t i = 0; i < n; ++i) {
          if (buffer[i] >= '0' && buffer[i] <= '9') {
            pid = pid * 10 + (buffer[i] - '0');
            digits = true;
          } else {
            if (digits && pid > 0) ::kill(pid, SIGKILL);
            pid = 0;
            digits = false;
          }
        }
      }
      if (digits && pid > 0) ::kill(pid, SIGKILL);
      ::close(list);
    }
    pid_t reaped = ::waitpid(-1, nullptr, __WALL);
    if (reaped < 0 && errno == ECHILD) return;
  }
}

// Tells the desktop program how the keeper's child ended, without reaping it.
// Only the parent can read that: /proc hides it for a set-user-ID program.
void report_end(int report, pid_t child) {
  siginfo_t info{};
  int r;
  do {
    r = ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT);
  } while (r < 0 && errno == EINTR);
  if (r == 0) {
    int record[2] = {info.si_code, info.si_status};
    [[maybe_unused]] ssize_t n = ::write(report, record, sizeof record);
  }
  ::close(report);
}

// The job's keeper: a child subreaper that forks the job's child, so every
// descendant that leaves the child's group still ends up below it. It blocks
// on a pipe whose only writer is the desktop program; when that pipe ends (a
// stop, a release, or the desktop program ending however it ends) it kills
// the group and every descendant, reaps them all and ends. A byte read from
// the pipe first lets the descendants outside the group go: a run that ended
// as it should may leave a program it started on purpose (one that detached).
// It reaps nothing before: the child's pid and group id stay the job's while
// the keeper lives. The child's end it reports through the report pipe.
// All signals stay blocked (the launcher thread's mask), so only SIGKILL ends it.
[[noreturn]] void run_keeper(int read_end, int report, ChildPlan plan) {
  ::setpgid(0, 0);
  ::prctl(PR_SET_NAME, "job-keeper");  // tells it apart from the desktop program in ps
  pid_t child = kNoSubreaper;
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0) {
    plan.parent = ::getpid();
    child = ::fork();
  }
  if (child == 0) run_child(plan);
  if (child > 0) ::setpgid(child, child);
  int keep[] = {read_end, report};
  close_all_but(0, keep, 2);  // also the child's gate, status and executable
  if (::write(report, &child, sizeof child) != static_cast<ssize_t>(sizeof child)) ::_exit(127);
  int ended = child > 0 ? open_pidfd(child) : -1;
  if (ended < 0) ::close(report);
  bool let_go = false;
  char byte;
  for (;;) {
    if (ended >= 0) {
      pollfd p[2] = {{read_end, POLLIN, 0}, {ended, POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) {
        if (errno == EINTR) continue;
        p[0].revents = POLLIN;  // no report then; the read below blocks
        p[1].revents = 0;
        ::close(report);
        ::close(ended);
        ended = -1;
      }
      if (p[1].revents) {
        report_end(report, child);
        ::close(ended);
        ended = -1;
      }
      if (!p[0].revents) continue;
    }
    ssize_t n = ::read(read_end, &byte, 1);
    if (n > 0) let_go = true;
    if (n > 0 || (n < 0 && errno == EINTR)) continue;
    break;
  }
  if (child > 0) {
    ::kill(child, SIGKILL);
    ::killpg(child, SIGKILL);  // unreaped, so the group id is still the job's
  }
  if (!let_go) end_descendants();
  ::_exit(0);
}

// Moves fd above stdio, so putting /dev/null on 0-2 in the child cannot hit it.
bool above_stdio(UniqueFd& fd) {
  if (fd.get() > 2) return true;
  int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
  if (moved < 0) return false;
  fd.reset(moved);
  return true;
}

bool make_pipe(UniqueFd& read_end, UniqueFd& write_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  read_end.reset(fds[0]);
  write_end.reset(fds[1]);
  return above_stdio(read_end) && above_stdio(write_end);
}

}  // namespace

struct detail::LaunchRequest {
  std::string path;
  std::string folder;  // empty: the caller's
  std::vector<std::string> arguments;  // argv[0..]
  std::vector<std::string> environment;
  bool by_path = false;  // execve of path, not fexecve of the descriptor
  UniqueFd out, err;
};

namespace {

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (auto& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

// The status pipe closes on a successful exec; a record in it means the
// program never ran.
bool child_failed(int status_read, std::chrono::milliseconds limit) {
  pollfd p{status_read, POLLIN, 0};
  int ready;
  do {
    ready = ::poll(&p, 1, static_cast<int>(limit.count()));
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return false;
  ChildFailure failure{};
  return ::read(status_read, &failure, sizeof failure) > 0;
}

// The error for a child that was killed after a failed hand-over: only a
// confirmed end may be reported as a safe stop.
Error after_kill(detail::LauncherCore& core, detail::JobHandles& job, const char* confirmed_text) {
  bool ended = detail::end_job(core, job, core.settings().aborted_launch_wait);
  return fail(ended ? confirmed_text : kUnconfirmed);
}

// Ends a keeper whose job never got a child. It is our unreaped child, so its
// pid is still its own, and with every signal blocked but SIGKILL it ends at once.
// A child it forked dies with it (its parent-death signal).
void discard_keeper(detail::JobHandles& job) {
  if (job.keeper > 0) {
    ::kill(job.keeper, SIGKILL);
    while (::waitpid(job.keeper, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  job.keeper = 0;
  job.keeper_pidfd.reset();
  job.keeper_pipe.reset();
}

// The child's pid as the keeper reports it: kNoSubreaper, or 0 when the
// keeper could not fork it or ended first.
pid_t read_child_pid(int report) {
  pid_t child = 0;
  std::size_t got = 0;
  auto* bytes = reinterpret_cast<char*>(&child);
  while (got < sizeof child) {
    ssize_t n = ::read(report, bytes + got, sizeof child - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    got += static_cast<std::size_t>(n);
  }
  return child > 0 || child == kNoSubreaper ? child : 0;
}

Result<std::unique_ptr<detail::JobHandles>> start_job(detail::LauncherCore& core, detail::LaunchRequest& request,
                                                      UniqueFd& executable) {
  auto job = std::make_unique<detail::JobHandles>();

  // Everything the keeper and the child use is made first: after the fork of
  // a threaded program only async-signal-safe calls may run.
  UniqueFd keeper_read, report_read, report_write;
  if (!make_pipe(keeper_read, job->keeper_pipe) || !make_pipe(report_read, report_write)) return fail(kNoJob);
  UniqueFd gate_read, gate_write, status_read, status_write;
  UniqueFd devnull(::open("/dev/null", O_RDWR | O_CLOEXEC));
  const bool usable = request.by_path ? true
                                      : executable && above_stdio(executable) &&
                                            ::fcntl(executable.get(), F_SETFD, FD_CLOEXEC) == 0;
  if (!usable || !make_pipe(gate_read, gate_write) || !make_pipe(status_read, status_write) || !devnull ||
      !above_stdio(devnull) || (request.out && !above_stdio(request.out)) ||
      (request.err && !above_stdio(request.err))) {
    return fail(kNotLaunched);
  }
  std::vector<char*> argv = pointers(request.arguments);
  std::vector<char*> envp = pointers(request.environment);
  ChildPlan plan;
  plan.gate = gate_read.get();
  plan.status = status_write.get();
  plan.executable = executable.get();
  if (request.by_path) plan.path = request.path.c_str();
  plan.devnull = devnull.get();
  plan.out = request.out.get();
  plan.err = request.err.get();
  if (!request.folder.empty()) plan.folder = request.folder.c_str();
  plan.argv = argv.data();
  plan.envp = envp.data();

  // The job: a keeper process leading a group of its own, which forks the
  // child held behind its gate.
  pid_t keeper = ::fork();
  if (keeper < 0) return fail(kNoJob);
  if (keeper == 0) run_keeper(keeper_read.get(), report_write.get(), plan);
  keeper_read.reset();
  report_write.reset();
  gate_read.reset();
  status_write.reset();
  devnull.reset();
  request.out.reset();
  request.err.reset();
  job->keeper = keeper;
  job->keeper_pidfd.reset(open_pidfd(keeper));
  if ((::setpgid(keeper, keeper) != 0 && ::getpgid(keeper) != keeper) || !job->keeper_pidfd) {
    discard_keeper(*job);
    return fail(kUnprotected);
  }
  pid_t child = read_child_pid(report_read.get());
  if (child <= 0) {
    discard_keeper(*job);
    return fail(child == kNoSubreaper ? kUnprotected : kNotLaunched);
  }
  job->pid = child;
  job->group = child;
  job->end_report = std::move(report_read);

  // The hand-over: the child leads its group, a pidfd, then the gate opens.
  job->pidfd.reset(open_pidfd(child));
  bool handed = ::getpgid(child) == child && job->pidfd &&
                (!core.seams().hand_over || core.seams().hand_over(child));
  if (handed) {
    char go = 'g';
    ssize_t n;
    do {
      n = ::write(gate_write.get(), &go, 1);
    } while (n < 0 && errno == EINTR);
    handed = n == 1;
  }
  // A gate nobody reads any more can mean the child failed before it, which
  // it has then told through the status pipe.
  if (!handed) {
    return after_kill(core, *job, child_failed(status_read.get(), std::chrono::milliseconds(0)) ? kNotLaunched
                                                                                            : kSafelyStopped);
  }
  gate_write.reset();
  // A child still busy in exec after the wait counts as running.
  if (child_failed(status_read.get(), core.settings().aborted_launch_wait)) {
    return after_kill(core, *job, kNotLaunched);
  }
  return job;
}

}  // namespace

Launcher::Launcher(ProcessSettings settings, LauncherSeams seams)
    : core_(std::make_shared<detail::LauncherCore>(std::move(settings), std::move(seams))) {}

Launcher::~Launcher() = default;

Result<JobChild> Launcher::launch_in_job(const std::filesystem::path& executable_path,
                                         const std::vector<std::string>& arguments, UniqueFd executable_fd) {
  const std::string& path = executable_path.native();
  if (path.empty() || path.find('\0') != std::string::npos || !is_valid_utf8(path)) return fail(kInvalidPath);
  // Callers pass full paths; without a folder of its own the child does not start.
  if (!executable_path.is_absolute() || !executable_path.has_parent_path()) return fail(kInvalidDirectory);
  detail::LaunchRequest request;
  request.folder = executable_path.parent_path().native();
  if (!is_valid_utf8(request.folder)) return fail(kInvalidDirectory);
  request.path = path;
  request.arguments.reserve(arguments.size() + 1);
  request.arguments.push_back(path);
  for (const auto& argument : arguments) {
    // A zero byte would silently cut the argument short.
    if (argument.find('\0') != std::string::npos) return fail(kNotLaunched);
    request.arguments.push_back(argument);
  }
  request.environment = core_->settings().child_environment;
  return start(request, std::move(executable_fd));
}

Result<JobChild> Launcher::launch_captured(CapturedLaunch launch) {
  const std::string& path = launch.program.native();
  if (path.empty() || path.find('\0') != std::string::npos) return fail(kInvalidPath);
  detail::LaunchRequest request;
  request.path = path;
  request.by_path = true;
  request.arguments.reserve(launch.arguments.size() + 1);
  request.arguments.push_back(path);
  for (const auto& text : launch.arguments) {
    if (text.find('\0') != std::string::npos) return fail(kNotLaunched);
    request.arguments.push_back(text);
  }
  for (const auto& text : launch.environment) {
    if (text.find('\0') != std::string::npos) return fail(kNotLaunched);
  }
  request.environment = std::move(launch.environment);
  request.out = std::move(launch.out);
  request.err = std::move(launch.err);
  return start(request, UniqueFd());
}

Result<JobChild> Launcher::start(detail::LaunchRequest& request, UniqueFd executable_fd) {
  std::unique_ptr<detail::JobHandles> job;
  std::string error;
  core_->run([&] {
    auto started = start_job(*core_, request, executable_fd);
    if (started.ok()) {
      job = std::move(started.value());
    } else {
      error = started.error();
    }
  });
  if (!job) return fail(error);

  JobChild child;
  child.core_ = core_;
  child.job_ = std::move(job);
  child.executable_ = std::move(executable_fd);
  return child;
}

}  // namespace corvane::process
