#pragma once
// Copies of the program at once, for tests of what processes share (header only).
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <vector>

namespace corvane::testing {

// Runs body(0) .. body(n - 1) in forked processes that all start together;
// true when every one returned 0. Call it before the test starts threads.
inline bool run_in_processes(int n, const std::function<int(int index)>& body) {
  int go[2];
  if (::pipe(go) != 0) return false;
  std::vector<pid_t> children;
  for (int i = 0; i < n; ++i) {
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(go[1]);
      char c;
      if (::read(go[0], &c, 1) != 0) ::_exit(126);  // released when the pipe closes
      ::_exit(body(i));
    }
    if (pid > 0) children.push_back(pid);
  }
  ::close(go[0]);
  ::close(go[1]);
  bool all = children.size() == static_cast<std::size_t>(n);
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    all = all && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  return all;
}

// Another copy of the program that holds a lock and is stopped (SIGSTOP)
// while it does: a forked child with the flock of a lock file, or of a
// folder itself. release() lets it go on, which lets the lock go.
class StoppedLockHolder {
 public:
  explicit StoppedLockHolder(const std::filesystem::path& path, bool folder = false) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    if (::pipe(release_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release_[1]);
      int fd = folder ? ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                      : ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      char byte = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 1 : 0;
      if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
      if (::read(release_[0], &byte, 1) != 1) ::_exit(1);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release_[0]);
    char byte = 0;
    held_ = pid_ > 0 && ::read(ready[0], &byte, 1) == 1 && byte == 1;
    ::close(ready[0]);
    if (held_) ::kill(pid_, SIGSTOP);
  }
  ~StoppedLockHolder() { release(); }
  StoppedLockHolder(const StoppedLockHolder&) = delete;
  StoppedLockHolder& operator=(const StoppedLockHolder&) = delete;

  bool held() const { return held_; }
  void release() {
    if (pid_ <= 0) return;
    // A byte, not the end of the pipe: children forked later hold its end too.
    const char byte = 1;
    if (::write(release_[1], &byte, 1) != 1) ::kill(pid_, SIGKILL);
    ::close(release_[1]);
    ::kill(pid_, SIGCONT);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_[2] = {-1, -1};
  bool held_ = false;
};

}  // namespace corvane::testing
