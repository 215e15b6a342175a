#include "system/process/run_captured.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "system/process/launcher.hpp"
#include "system/process/unique_fd.hpp"

namespace corvane::process {

namespace {

std::vector<char*> pointers(std::vector<std::string>& items) {
  std::vector<char*> p;
  for (auto& s : items) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

void reap(pid_t pid, int* status) {
  while (::waitpid(pid, status, 0) < 0 && errno == EINTR) {
  }
}

// Reads both streams until both have closed; false when the deadline came first.
bool read_both(UniqueFd& out_r, UniqueFd& err_r, std::chrono::steady_clock::time_point deadline,
               const CaptureLimits& limits, CapturedRun& run) {
  UniqueFd* fds[2] = {&out_r, &err_r};
  std::string* texts[2] = {&run.out, &run.err};
  bool* over[2] = {&run.out_over_cap, &run.err_over_cap};
  char buffer[16384];
  while (out_r || err_r) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p[2];
    int n = 0;
    int which[2];
    for (int i = 0; i < 2; ++i)
      if (*fds[i]) p[n] = {fds[i]->get(), POLLIN, 0}, which[n++] = i;
    int r = ::poll(p, n, static_cast<int>(std::min<long long>(left.count() + 1, 1'000'000)));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    for (int k = 0; k < n; ++k) {
      if (!p[k].revents) continue;
      int i = which[k];
      auto got = ::read(fds[i]->get(), buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        fds[i]->reset();
        continue;
      }
      // Past the cap the rest is drained and dropped, so the writer never blocks.
      std::size_t room = limits.output_cap > texts[i]->size() ? limits.output_cap - texts[i]->size() : 0;
      if (static_cast<std::size_t>(got) > room) *over[i] = true;
      texts[i]->append(buffer, std::min(room, static_cast<std::size_t>(got)));
    }
  }
  return true;
}

bool make_pipes(UniqueFd& out_r, UniqueFd& out_w, UniqueFd& err_r, UniqueFd& err_w) {
  int out_pipe[2], err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return false;
  out_r.reset(out_pipe[0]);
  out_w.reset(out_pipe[1]);
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return false;
  err_r.reset(err_pipe[0]);
  err_w.reset(err_pipe[1]);
  return true;
}

}  // namespace

std::optional<CapturedRun> run_captured(const std::filesystem::path& program, const std::vector<std::string>& args,
                                        const std::vector<std::string>& environment, const CaptureLimits& limits) {
  UniqueFd out_r, out_w, err_r, err_w;
  if (!make_pipes(out_r, out_w, err_r, err_w)) return std::nullopt;

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return std::nullopt;
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_w.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, err_w.get(), 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  // Its own group, so a kill at the bound also reaches what it started.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  std::vector<std::string> argv_s{program.string()};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<std::string> env_s = environment;
  auto argv = pointers(argv_s);
  auto envp = pointers(env_s);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return std::nullopt;
  out_w.reset();
  err_w.reset();

  CapturedRun run;
  const auto deadline = std::chrono::steady_clock::now() + limits.time_limit;
  bool timed_out = !read_both(out_r, err_r, deadline, limits, run);
  int status = 0;
  if (!timed_out) {
    // The pipes have closed; the program itself must end within the bound too.
    for (;;) {
      pid_t w = ::waitpid(pid, &status, WNOHANG);
      if (w == pid) break;
      if (w < 0 && errno != EINTR) return std::nullopt;
      if (std::chrono::steady_clock::now() >= deadline) {
        timed_out = true;
        break;
      }
      ::usleep(2000);
    }
  }
  if (timed_out) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    reap(pid, &status);
    return std::nullopt;
  }
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::optional<CapturedRun> run_captured(Launcher& launcher, const std::filesystem::path& program,
                                        const std::vector<std::string>& args,
                                        const std::vector<std::string>& environment, const CaptureLimits& limits) {
  CapturedLaunch launch{program, args, environment, {}, {}};
  UniqueFd out_r, err_r;
  if (!make_pipes(out_r, launch.out, err_r, launch.err)) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + limits.time_limit;
  auto child = launcher.launch_captured(std::move(launch));
  if (!child) return std::nullopt;
  CapturedRun run;
  bool in_time = read_both(out_r, err_r, deadline, limits, run);
  if (in_time) {
    // The pipes have closed; the program itself must end within the bound too.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    in_time = wait_for_exit(child->pidfd(), std::max(left, std::chrono::milliseconds(0)));
  }
  if (!in_time) {
    (void)stop_job(*child);  // the record's release ends whatever this left
    return std::nullopt;
  }
  run.exit_code = child->exit_code().value_or(-1);
  (void)finish_run(*child);
  return run;
}

}  // namespace corvane::process
