#pragma once
// A test child standing in for the miner: /bin/sleep until killed.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <stdexcept>

#include "system/process/launcher.hpp"

namespace corvane::gpu_power::testing {

class SleepingMiner {
 public:
  SleepingMiner() {
    char arg0[] = "sleep", arg1[] = "600";
    char* argv[] = {arg0, arg1, nullptr};
    char* envp[] = {nullptr};
    if (::posix_spawn(&pid_, "/bin/sleep", nullptr, nullptr, argv, envp) != 0) throw std::runtime_error("no sleep");
    auto id = process::child_identity(pid_);
    if (!id) throw std::runtime_error("no identity");
    identity_ = *id;
  }
  ~SleepingMiner() { end(); }
  SleepingMiner(const SleepingMiner&) = delete;
  SleepingMiner& operator=(const SleepingMiner&) = delete;

  const process::ChildIdentity& identity() const { return identity_; }
  void end() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  process::ChildIdentity identity_;
};

}  // namespace corvane::gpu_power::testing
