// Child program for the launcher tests. Writes what it was started with
// (arguments, environment, open descriptors, folder) to a report file, then
// optionally forks a grandchild, sleeps, and exits with a given code.
//   --report FILE    where the report goes (default: child-report.txt here)
//   --grandchild     fork a grandchild that sleeps until killed
//   --setsid         the grandchild leaves the group for a session of its own
//   --orphan         the grandchild's own parent ends at once (it sleeps on
//                    without a living parent in the job)
//   --ignore-term    ignore SIGTERM
//   --sleep MS       sleep this long before exiting
//   --exit CODE      exit code (default 0)
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

int main(int argc, char** argv) {
  // Descriptors first, before this program opens any of its own.
  std::vector<std::string> fds;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == dirfd(dir)) continue;
      char target[4096] = {};
      std::string link = std::string("/proc/self/fd/") + entry->d_name;
      ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
      fds.push_back(std::string(entry->d_name) + " " + (n > 0 ? std::string(target, static_cast<size_t>(n)) : "?"));
    }
    closedir(dir);
  }

  std::string report = "child-report.txt";
  bool grandchild = false, leave_group = false, orphan = false;
  long sleep_ms = 0;
  int code = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--report" && i + 1 < argc) report = argv[++i];
    else if (a == "--grandchild") grandchild = true;
    else if (a == "--setsid") leave_group = true;
    else if (a == "--orphan") orphan = true;
    else if (a == "--ignore-term") signal(SIGTERM, SIG_IGN);
    else if (a == "--sleep" && i + 1 < argc) sleep_ms = std::atol(argv[++i]);
    else if (a == "--exit" && i + 1 < argc) code = std::atoi(argv[++i]);
  }

  pid_t grandchild_pid = 0;
  if (grandchild && !orphan) {
    grandchild_pid = fork();
    if (grandchild_pid == 0) {
      if (leave_group) setsid();
      for (;;) pause();
    }
  } else if (grandchild) {
    // An intermediate process forks the sleeper, tells its pid and ends.
    int link[2];
    if (pipe(link) != 0) return 2;
    pid_t middle = fork();
    if (middle == 0) {
      if (leave_group) setsid();
      pid_t sleeper = fork();
      if (sleeper == 0) {
        for (;;) pause();
      }
      [[maybe_unused]] ssize_t n = write(link[1], &sleeper, sizeof sleeper);
      _exit(0);
    }
    close(link[1]);
    if (read(link[0], &grandchild_pid, sizeof grandchild_pid) != sizeof grandchild_pid) return 2;
    close(link[0]);
    waitpid(middle, nullptr, 0);
  }

  char cwd[4096] = {};
  if (!getcwd(cwd, sizeof cwd)) std::strcpy(cwd, "?");
  std::string temporary = report + ".part";
  {
    std::ofstream out(temporary);
    out << "pid " << getpid() << "\n";
    out << "cwd " << cwd << "\n";
    for (int i = 0; i < argc; ++i) out << "arg " << argv[i] << "\n";
    for (char** e = environ; *e; ++e) out << "env " << *e << "\n";
    for (const auto& fd : fds) out << "fd " << fd << "\n";
    out << "grandchild " << grandchild_pid << "\n";
  }
  // Whole or not at all, for the test that polls for it.
  std::rename(temporary.c_str(), report.c_str());

  if (sleep_ms > 0) usleep(static_cast<useconds_t>(sleep_ms) * 1000);
  return code;
}
