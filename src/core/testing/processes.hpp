#pragma once
// Copies of the program at once, for tests of what processes share (header only).
#include <sys/wait.h>
#include <unistd.h>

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

}  // namespace corvane::testing
