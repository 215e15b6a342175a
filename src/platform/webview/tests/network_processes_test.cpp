// The network process watch on stand-ins: processes of the program's own
// (and one that is not) named as WebKit's network process, holding a file
// of a context open. Only the program's own child that holds one is watched;
// its end is told once, after the settle time, and a watch that goes first
// leaves nothing behind that could call it.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/main_loop/testing/iterate_until.hpp"
#include "core/testing/temp_dir.hpp"
#include "platform/webview/network_processes.hpp"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

template <class F>
bool iterate_until(F done, std::chrono::milliseconds limit = 10s) {
  return iterate_main_loop_until(done, limit);
}

// In a child just forked: takes the name, opens the file, writes its pid
// (-1 when the file did not open) to ready and waits to be killed. Only
// calls a forked child of a threaded process may make.
[[noreturn]] void stand_in(const char* name, const char* file, int ready) {
  ::prctl(PR_SET_NAME, name, 0, 0, 0);
  const pid_t said = ::open(file, O_RDONLY | O_CREAT, 0600) >= 0 ? ::getpid() : -1;
  if (::write(ready, &said, sizeof said) != sizeof said) ::_exit(1);
  for (;;) ::pause();
}

class NetworkProcesses : public ::testing::Test {
 protected:
  void TearDown() override { stop_all(); }

  // Kills every stand-in (and what it started) and reaps it.
  void stop_all() {
    for (pid_t pid : started_) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    started_.clear();
  }

  // A child of this process (or, with grandchild, the child of one) named
  // so and holding file open; the pid of the one that holds it.
  pid_t start(const std::string& name, const fs::path& file, bool grandchild = false) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const std::string path = file.string();
    const pid_t child = ::fork();
    if (child == 0) {
      ::setpgid(0, 0);  // killed with whatever it started
      if (!grandchild || ::fork() == 0) stand_in(name.c_str(), path.c_str(), ready[1]);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    started_.push_back(child);
    pid_t holder = -1;
    if (::read(ready[0], &holder, sizeof holder) != sizeof holder) holder = -1;
    ::close(ready[0]);
    return holder;
  }

  testing::TempDir dir_{"corvane-network-processes"};
  const fs::path data_ = dir_.path() / "data" / "main-browser";
  const fs::path cache_ = dir_.path() / "cache" / "main-browser";
  std::vector<pid_t> started_;
  std::vector<std::pair<std::string, pid_t>> told_;
};

TEST_F(NetworkProcesses, OnlyTheProgramsOwnNetworkProcessHoldingTheContextsFilesIsWatched) {
  for (const auto& folder : {data_, cache_, dir_.path() / "data" / "main-browser-2", dir_.path() / "real"})
    fs::create_directories(folder);
  fs::create_directory_symlink(dir_.path() / "real", dir_.path() / "linked");
  struct Case {
    const char* what;
    std::string name;
    fs::path file;
    bool grandchild;
    std::vector<fs::path> folders;
    bool watched;
  };
  const std::vector<Case> cases = {
      {"its cookie store", std::string(kNetworkProcessName), data_ / "cookies.sqlite", false, {data_, cache_}, true},
      {"a file of its caches", std::string(kNetworkProcessName), cache_ / "hsts-storage.sqlite", false, {data_, cache_},
       true},
      {"a folder named through a link", std::string(kNetworkProcessName), dir_.path() / "real" / "cookies.sqlite",
       false, {dir_.path() / "linked"}, true},
      {"a web process holding the store", "WebKitWebProces", data_ / "cookies.sqlite", false, {data_, cache_}, false},
      {"another context's files", std::string(kNetworkProcessName),
       dir_.path() / "data" / "main-browser-2" / "cookies.sqlite", false, {data_, cache_}, false},
      {"not the program's child", std::string(kNetworkProcessName), data_ / "cookies.sqlite", true, {data_, cache_},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const pid_t pid = start(c.name, c.file, c.grandchild);
    ASSERT_GT(pid, 0);
    NetworkProcessWatch watch(10ms, [&](const std::string& key, pid_t ended) { told_.emplace_back(key, ended); });
    EXPECT_EQ(watch.watch("main-browser", c.folders), c.watched);
    EXPECT_EQ(watch.watching("main-browser"), c.watched);
    stop_all();
    if (c.watched) {
      ASSERT_TRUE(iterate_until([&] { return !told_.empty(); }));
      EXPECT_EQ(told_, (std::vector<std::pair<std::string, pid_t>>{{"main-browser", pid}}));
      EXPECT_FALSE(watch.watching("main-browser"));
    }
    // No end is told of a process never watched, nor twice of one.
    iterate_until([] { return false; }, 50ms);
    EXPECT_EQ(told_.size(), c.watched ? 1u : 0u);
    told_.clear();
  }
}

TEST_F(NetworkProcesses, AWatchThatGoesFirstLeavesNothingToCallIt) {
  fs::create_directories(data_);
  bool told = false;
  for (const bool ended_first : {false, true}) {
    SCOPED_TRACE(ended_first);
    const pid_t pid = start(std::string(kNetworkProcessName), data_ / "cookies.sqlite");
    ASSERT_GT(pid, 0);
    {
      NetworkProcessWatch watch(100ms, [&](const std::string&, pid_t) { told = true; });
      ASSERT_TRUE(watch.watch("main-browser", {data_}));
      if (ended_first) {
        stop_all();
        // The end is seen, its settle time not yet over.
        ASSERT_TRUE(iterate_until([&] { return !watch.watching("main-browser"); }));
        // Told of later, not replaced meanwhile.
        EXPECT_FALSE(watch.watch("main-browser", {data_}));
      }
    }
    stop_all();
    iterate_until([] { return false; }, 300ms);
    EXPECT_FALSE(told);
  }
}

}  // namespace
}  // namespace corvane::platform
