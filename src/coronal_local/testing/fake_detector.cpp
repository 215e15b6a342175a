// A detection tool as the chain sees it, for tests. It reads what to do from
// "<its file name>.fake" in its working folder (the engine folder), one
// "key=value" per line, in this order of effect:
//   args=PATH         write every argument, one per line, to PATH
//   grandchild=PATH   fork a child that sleeps for an hour, its pid in PATH
//   copy=SRC          copy SRC to the argument named by copy_to
//   copy_to=N         argument index (1-based) or "after:--output"
//   sleep_ms=N        sleep before ending
//   signal=N          end by this signal
//   exit=N            exit code (default 0)
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  std::map<std::string, std::string> plan;
  std::ifstream in(std::filesystem::path(argv[0]).filename().string() + ".fake");
  for (std::string line; std::getline(in, line);) {
    auto eq = line.find('=');
    if (eq != std::string::npos) plan[line.substr(0, eq)] = line.substr(eq + 1);
  }
  if (plan.count("args")) {
    std::ofstream out(plan["args"]);
    for (int i = 1; i < argc; ++i) out << argv[i] << "\n";
  }
  if (plan.count("grandchild")) {
    pid_t pid = fork();
    if (pid == 0) {
      std::this_thread::sleep_for(std::chrono::hours(1));
      _exit(0);
    }
    std::ofstream(plan["grandchild"]) << pid << "\n";
  }
  if (plan.count("copy")) {
    std::string target;
    const std::string& to = plan["copy_to"];
    if (to.rfind("after:", 0) == 0) {
      for (int i = 1; i + 1 < argc; ++i) {
        if (argv[i] == to.substr(6)) target = argv[i + 1];
      }
    } else {
      int index = std::atoi(to.c_str());
      if (index >= 1 && index < argc) target = argv[index];
    }
    if (!target.empty()) std::filesystem::copy_file(plan["copy"], target, std::filesystem::copy_options::overwrite_existing);
  }
  if (plan.count("sleep_ms")) std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(plan["sleep_ms"].c_str())));
  if (plan.count("signal")) raise(std::atoi(plan["signal"].c_str()));
  return plan.count("exit") ? std::atoi(plan["exit"].c_str()) : 0;
}
