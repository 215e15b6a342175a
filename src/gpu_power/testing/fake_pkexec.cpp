// pkexec as the desktop sees it, scripted by the file named as the program
// itself (argv[0]) plus ".script": "refuse" (the user said no: exit 126),
// "no-agent" and "not-authorized" (pkexec's 127 with its message for each),
// "run" (start the program it was given, unprivileged, in its place), or
// "wait" (the prompt waits for an answer that never comes: it starts a child
// that leaves its group for a session of its own, as an agent of its own
// would, writes "PID CHILD" to argv[0] + ".waiting" and both sleep, at most
// two minutes). It first appends its arguments, one line, to argv[0] + ".args".
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  const std::string self = argv[0];
  {
    std::ofstream args(self + ".args", std::ios::app);
    for (int i = 1; i < argc; ++i) args << argv[i] << (i + 1 < argc ? " " : "");
    args << '\n';
  }
  std::ifstream in(self + ".script");
  std::string mode;
  std::getline(in, mode);
  if (mode == "no-agent" || mode == "not-authorized") {
    std::fprintf(stderr, "Error executing command as another user: %s\n",
                 mode == "no-agent" ? "No authentication agent found." : "Not authorized\n\nThis incident has been reported.");
    return 127;
  }
  if (mode == "wait") {
    pid_t child = ::fork();
    if (child < 0) return 126;
    if (child == 0) {
      ::setsid();
      ::sleep(120);
      ::_exit(0);
    }
    {
      std::ofstream waiting(self + ".waiting.part");
      waiting << ::getpid() << ' ' << child << '\n';
    }
    std::filesystem::rename(self + ".waiting.part", self + ".waiting");
    ::sleep(120);
    return 126;
  }
  if (mode != "run" || argc < 2) return 126;
  ::execv(argv[1], argv + 1);
  return 127;
}
