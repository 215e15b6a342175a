// nvidia-smi as the power helper sees it, over GPUs kept in the file named as
// the program itself (argv[0]) plus ".gpus", one line per GPU:
// "UUID LIMIT DEFAULT MIN MAX TEMPERATURE". It answers the helper's three
// queries and "-i UUID -pl WATTS" (which rewrites the file), appends every
// command line to argv[0] + ".log", and refuses anything else with 9.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Gpu {
  std::string uuid, limit, def, min, max, temperature;
};

std::vector<Gpu> load(const std::string& file) {
  std::vector<Gpu> gpus;
  std::ifstream in(file);
  Gpu g;
  while (in >> g.uuid >> g.limit >> g.def >> g.min >> g.max >> g.temperature) gpus.push_back(g);
  return gpus;
}

void save(const std::string& file, const std::vector<Gpu>& gpus) {
  std::ofstream out(file + ".tmp");
  for (const auto& g : gpus)
    out << g.uuid << ' ' << g.limit << ' ' << g.def << ' ' << g.min << ' ' << g.max << ' ' << g.temperature << '\n';
  out.close();
  std::rename((file + ".tmp").c_str(), file.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const std::string self = argv[0];
  std::vector<std::string> a(argv + 1, argv + argc);
  // One call at a time, so that a test's own edits never cross a "-pl".
  int lock = ::open((self + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0 || ::flock(lock, LOCK_EX) != 0) return 8;
  {
    std::ofstream log(self + ".log", std::ios::app);
    for (const auto& s : a) log << s << ' ';
    log << '\n';
  }
  auto gpus = load(self + ".gpus");
  const std::string format = "--format=csv,noheader,nounits";
  if (a.size() == 2 && a[1] == format &&
      a[0] == "--query-gpu=uuid,power.limit,power.default_limit,power.min_limit,power.max_limit") {
    for (const auto& g : gpus)
      std::printf("%s, %s, %s, %s, %s\n", g.uuid.c_str(), g.limit.c_str(), g.def.c_str(), g.min.c_str(), g.max.c_str());
    return 0;
  }
  if (a.size() == 2 && a[1] == format && a[0] == "--query-gpu=uuid,power.limit,temperature.gpu") {
    for (const auto& g : gpus) std::printf("%s, %s, %s\n", g.uuid.c_str(), g.limit.c_str(), g.temperature.c_str());
    return 0;
  }
  if (a.size() == 4 && a[0] == "--query-gpu=power.limit" && a[1] == format && a[2] == "-i") {
    for (const auto& g : gpus)
      if (g.uuid == a[3]) return std::printf("%s\n", g.limit.c_str()), 0;
    return 6;
  }
  if (a.size() == 4 && a[0] == "-i" && a[2] == "-pl") {
    for (auto& g : gpus)
      if (g.uuid == a[1]) {
        g.limit = a[3];
        save(self + ".gpus", gpus);
        std::printf("Power limit for GPU %s was set to %s W.\n", g.uuid.c_str(), a[3].c_str());
        return 0;
      }
    return 6;
  }
  return 9;
}
