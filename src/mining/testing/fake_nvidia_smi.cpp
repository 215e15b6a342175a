// nvidia-smi as the statistics thread sees it, scripted by the file named as
// the program itself (argv[0]) plus ".script": a first line "exit N",
// "stall" (never ends), "stall forked" (never ends, after starting a child
// that leaves its group, and writing "<own pid> <child pid>" into the
// program's name plus ".pids"), "stderr N" (N bytes on standard error, then
// exit 0) or "ok", then the standard output to write. It writes only for the
// statistics query and refuses any other command line.
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3 || std::string(argv[1]) != "--query-gpu=name,temperature.gpu,utilization.gpu,power.draw,power.limit" ||
      std::string(argv[2]) != "--format=csv,noheader")
    return 9;
  std::ifstream in(std::string(argv[0]) + ".script", std::ios::binary);
  std::string mode;
  std::getline(in, mode);
  std::string out{std::istreambuf_iterator<char>(in), {}};
  if (mode == "stall forked") {
    const pid_t child = ::fork();
    if (child < 0) return 8;
    if (child == 0) {
      ::setsid();
      for (;;) ::pause();
    }
    // Renamed into place, so that a reader sees both numbers or none.
    const std::string pids = std::string(argv[0]) + ".pids";
    std::ofstream(pids + ".part") << ::getpid() << " " << child << "\n";
    std::rename((pids + ".part").c_str(), pids.c_str());
  }
  if (mode.rfind("stall", 0) == 0) {
    for (;;) ::pause();
  }
  if (mode.rfind("stderr ", 0) == 0) {
    std::string junk(std::strtoull(mode.c_str() + 7, nullptr, 10), 'e');
    std::fwrite(junk.data(), 1, junk.size(), stderr);
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  if (mode.rfind("exit ", 0) == 0) return std::atoi(mode.c_str() + 5);
  return 0;
}
