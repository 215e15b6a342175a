// Stand-in for the desktop program in the parent-death test: launches the
// test child (which forks a grandchild) and then waits to be killed.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "system/process/launcher.hpp"
#include "system/process/verified_file.hpp"

using namespace corvane::process;

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  Launcher launcher(corvane::ProcessSettings{});
  auto fd = open_for_verification(argv[1]);
  if (!fd) return 3;
  auto child = launcher.launch_in_job(argv[1], {"--report", argv[2], "--grandchild", "--sleep", "600000"},
                                      std::move(*fd));
  if (!child) {
    std::printf("failed %s\n", child.error().c_str());
    return 4;
  }
  std::printf("launched %d\n", static_cast<int>(child->pid()));
  std::fflush(stdout);
  for (;;) pause();
}
