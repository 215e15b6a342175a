#include "system/process/launcher.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include "system/process/pidfd.hpp"
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "core/testing/temp_dir.hpp"
#include "system/process/verified_file.hpp"
#include "system/process/proc_stat.hpp"

extern char** environ;

namespace corvane::process {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Report {
  pid_t pid = 0;
  std::string cwd;
  std::vector<std::string> args;
  std::vector<std::string> env;
  std::map<int, std::string> fds;
  pid_t grandchild = 0;
};

std::optional<Report> read_report(const fs::path& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  Report r;
  std::string line;
  while (std::getline(in, line)) {
    auto space = line.find(' ');
    std::string key = line.substr(0, space);
    std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    if (key == "pid") r.pid = std::stoi(rest);
    else if (key == "cwd") r.cwd = rest;
    else if (key == "arg") r.args.push_back(rest);
    else if (key == "env") r.env.push_back(rest);
    else if (key == "grandchild") r.grandchild = std::stoi(rest);
    else if (key == "fd") {
      auto gap = rest.find(' ');
      r.fds[std::stoi(rest.substr(0, gap))] = rest.substr(gap + 1);
    }
  }
  return r;
}

// Bounded wait for the child's report.
std::optional<Report> await_report(const fs::path& path) {
  for (int i = 0; i < 1000; ++i) {
    if (fs::exists(path)) return read_report(path);
    std::this_thread::sleep_for(10ms);
  }
  return std::nullopt;
}

// Gone, or a zombie that only waits for someone else's reaping.
bool process_gone(pid_t pid) {
  auto stat = ProcStat::read(pid);
  return !stat || stat->field(3) == "Z";
}

bool process_missing(pid_t pid) { return !fs::exists("/proc/" + std::to_string(pid)); }

template <class F>
bool eventually(F condition) {
  for (int i = 0; i < 1000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return condition();
}

bool holds_descriptor_of(const fs::path& file) {
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (fs::read_symlink(entry.path(), ec) == file) return true;
  }
  return false;
}

class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.path();
    folder_ = root_ / "engine dir";
    fs::create_directories(folder_);
    exe_ = folder_ / "child";
    fs::copy_file(JOB_TEST_CHILD, exe_);
    fs::permissions(exe_, fs::perms::owner_all);
    report_ = root_ / "report.txt";
  }

  UniqueFd open_exe() {
    auto fd = open_for_verification(exe_);
    EXPECT_TRUE(fd.has_value());
    return fd ? std::move(*fd) : UniqueFd();
  }

  Result<JobChild> launch(Launcher& launcher, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--report", report_.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return launcher.launch_in_job(exe_, args, open_exe());
  }

  corvane::testing::TempDir temp_{"launcher-test"};
  fs::path root_, folder_, exe_, report_;
};

TEST_F(LauncherTest, ChildSeesOnlyItsArgumentsTwoVariablesStdioAndItsFolder) {
  // Descriptors a careless fork would pass on: neither is close-on-exec.
  int stray = ::open("/dev/zero", O_RDONLY);
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  ASSERT_GE(stray, 0);

  Launcher launcher(ProcessSettings{});
  auto child = launch(launcher, {"two words", "", "--sleep", "60000"});
  ::close(stray);
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
  ASSERT_TRUE(child.ok()) << child.error();

  auto report = await_report(report_);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->pid, child->pid());
  EXPECT_EQ(report->args, (std::vector<std::string>{exe_.string(), "--report", report_.string(), "two words", "",
                                                     "--sleep", "60000"}));
  EXPECT_EQ(report->env, (std::vector<std::string>{"PATH=/usr/bin:/bin", "LANG=C.UTF-8"}));
  EXPECT_EQ(report->fds, (std::map<int, std::string>{{0, "/dev/null"}, {1, "/dev/null"}, {2, "/dev/null"}}));
  EXPECT_EQ(fs::path(report->cwd), fs::canonical(folder_));
  EXPECT_TRUE(child->running());
  EXPECT_TRUE(stop_job(*child).ok());
}

TEST_F(LauncherTest, EmptyArgumentListGivesOnlyThePath) {
  Launcher launcher(ProcessSettings{});
  auto child = launcher.launch_in_job(exe_, {}, open_exe());
  ASSERT_TRUE(child.ok()) << child.error();
  // Without arguments the child reports into its working folder.
  auto report = await_report(folder_ / "child-report.txt");
  ASSERT_TRUE(report);
  EXPECT_EQ(report->args, std::vector<std::string>{exe_.string()});
}

TEST_F(LauncherTest, EnvironmentComesFromSettings) {
  ProcessSettings settings;
  settings.child_environment = {"ONLY=this"};
  Launcher launcher(settings);
  auto child = launch(launcher);
  ASSERT_TRUE(child.ok()) << child.error();
  auto report = await_report(report_);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->env, std::vector<std::string>{"ONLY=this"});
}

TEST_F(LauncherTest, EndedChildReportsItsExitCodeUntilStopped) {
  Launcher launcher(ProcessSettings{});
  auto child = launch(launcher, {"--exit", "7"});
  ASSERT_TRUE(child.ok()) << child.error();
  ASSERT_TRUE(eventually([&] { return !child->running(); }));
  EXPECT_EQ(child->exit_code(), 7);
  // Ended but not yet stopped: the pid is still held (unreaped).
  EXPECT_TRUE(child_identity(*child).has_value());
  pid_t pid = child->pid();
  ASSERT_TRUE(stop_job(*child).ok());
  EXPECT_FALSE(child->held());
  EXPECT_FALSE(child->running());
  EXPECT_EQ(child->exit_code(), std::nullopt);
  EXPECT_TRUE(process_missing(pid));
}

TEST_F(LauncherTest, KilledChildHasNoExitCode) {
  Launcher launcher(ProcessSettings{});
  auto child = launch(launcher, {"--sleep", "60000"});
  ASSERT_TRUE(child.ok()) << child.error();
  ::kill(child->pid(), SIGKILL);
  ASSERT_TRUE(eventually([&] { return !child->running(); }));
  EXPECT_EQ(child->exit_code(), std::nullopt);
}

TEST_F(LauncherTest, StopKillsTheGroupAndASecondStopIsHarmless) {
  Launcher launcher(ProcessSettings{});
  auto child = launch(launcher, {"--grandchild", "--ignore-term", "--sleep", "60000"});
  ASSERT_TRUE(child.ok()) << child.error();
  auto report = await_report(report_);
  ASSERT_TRUE(report);
  ASSERT_GT(report->grandchild, 0);
  pid_t pid = child->pid();
  pid_t keeper = child->process_group();

  ASSERT_TRUE(stop_job(*child).ok());
  EXPECT_FALSE(child->held());
  EXPECT_TRUE(process_missing(pid));  // reaped, no zombie left
  EXPECT_TRUE(eventually([&] { return process_gone(report->grandchild); }));
  EXPECT_TRUE(eventually([&] { return process_missing(keeper); }));
  EXPECT_TRUE(stop_job(*child).ok());
  // The executable stays held until the record is released.
  EXPECT_GE(child->executable_fd(), 0);
}

// A descendant that leaves the group, or whose parent ended, is still the
// job's: the stop confirms only once it is gone too.
TEST_F(LauncherTest, StopEndsDescendantsThatLeftTheGroup) {
  const std::vector<std::vector<std::string>> cases = {
      {"--grandchild", "--setsid"},
      {"--grandchild", "--setsid", "--orphan"},
      {"--grandchild", "--orphan"},
  };
  for (const auto& extra : cases) {
    std::error_code ec;
    fs::remove(report_, ec);
    Launcher launcher(ProcessSettings{});
    auto args = extra;
    args.insert(args.end(), {"--sleep", "60000"});
    auto child = launch(launcher, args);
    ASSERT_TRUE(child.ok()) << child.error();
    auto report = await_report(report_);
    ASSERT_TRUE(report);
    ASSERT_GT(report->grandchild, 0);
    ASSERT_FALSE(process_gone(report->grandchild));

    ASSERT_TRUE(stop_job(*child).ok());
    EXPECT_TRUE(process_gone(report->grandchild)) << extra.back();
    EXPECT_TRUE(stop_job(*child).ok()) << "a second stop is harmless";
    if (!process_gone(report->grandchild)) ::kill(report->grandchild, SIGKILL);  // leave nothing behind
  }
}

TEST_F(LauncherTest, StopOfAnEmptyRecordSucceeds) {
  JobChild empty;
  EXPECT_TRUE(stop_job(empty).ok());
  EXPECT_FALSE(empty.running());
  EXPECT_EQ(child_identity(empty), std::nullopt);
}

TEST_F(LauncherTest, ReleasingTheRecordEndsTheChildAndClosesTheExecutable) {
  Launcher launcher(ProcessSettings{});
  pid_t pid = 0;
  {
    auto child = launch(launcher, {"--sleep", "60000"});
    ASSERT_TRUE(child.ok()) << child.error();
    pid = child->pid();
    EXPECT_TRUE(holds_descriptor_of(exe_));
  }
  EXPECT_TRUE(process_missing(pid));
  EXPECT_FALSE(holds_descriptor_of(exe_));
}

TEST_F(LauncherTest, AssigningOverARecordReleasesTheOldChild) {
  Launcher launcher(ProcessSettings{});
  auto first = launch(launcher, {"--sleep", "60000"});
  ASSERT_TRUE(first.ok()) << first.error();
  pid_t old_pid = first->pid();
  JobChild held = std::move(*first);
  auto second = launch(launcher, {"--sleep", "60000"});
  ASSERT_TRUE(second.ok()) << second.error();
  held = std::move(*second);
  EXPECT_TRUE(process_missing(old_pid));
  EXPECT_TRUE(held.running());
}

TEST_F(LauncherTest, ChildAndGrandchildDieWithTheLaunchingProgram) {
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::string child_path = exe_.string(), report_path = report_.string();
  char* argv[] = {const_cast<char*>(JOB_TEST_PARENT), child_path.data(), report_path.data(), nullptr};
  pid_t parent = 0;
  ASSERT_EQ(posix_spawn(&parent, JOB_TEST_PARENT, &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);

  auto report = await_report(report_);
  char line[128] = {};
  pollfd p{out[0], POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 10'000), 1);
  ASSERT_GT(::read(out[0], line, sizeof line - 1), 0);
  ::close(out[0]);
  ASSERT_TRUE(report) << line;
  ASSERT_EQ(std::string(line), "launched " + std::to_string(report->pid) + "\n");
  ASSERT_GT(report->grandchild, 0);
  EXPECT_FALSE(process_gone(report->pid));
  EXPECT_FALSE(process_gone(report->grandchild));

  ::kill(parent, SIGKILL);
  ASSERT_EQ(::waitpid(parent, nullptr, 0), parent);
  EXPECT_TRUE(eventually([&] { return process_gone(report->pid); }));
  EXPECT_TRUE(eventually([&] { return process_gone(report->grandchild); }));
  ::kill(report->grandchild, SIGKILL);  // leave nothing behind should it have survived
}

TEST_F(LauncherTest, TimedOutStopKeepsTheRecordAndALaterStopSucceeds) {
  std::atomic<int> waits{0};
  LauncherSeams seams;
  // The first wait behaves as if the child would not end in time.
  seams.wait = [&](int pidfd, std::chrono::milliseconds limit) {
    return waits++ == 0 ? false : wait_for_exit(pidfd, std::max(limit, std::chrono::milliseconds(10'000)));
  };
  ProcessSettings settings;
  settings.stop_wait = 5ms;
  Launcher launcher(settings, seams);
  auto child = launch(launcher, {"--ignore-term", "--sleep", "60000"});
  ASSERT_TRUE(child.ok()) << child.error();
  pid_t pid = child->pid();

  auto first = stop_job(*child);
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.error(), "Waiting for miner termination");
  EXPECT_TRUE(child->held());
  EXPECT_EQ(child->pid(), pid);

  EXPECT_TRUE(stop_job(*child).ok());
  EXPECT_FALSE(child->held());
  EXPECT_TRUE(process_missing(pid));
}

TEST_F(LauncherTest, ExecutesTheOpenedFileEvenWhenThePathIsReplaced) {
  UniqueFd fd = open_exe();
  std::string before = sha256_of_descriptor(fd.get()).sha256_hex;
  // Swap a different program in under the same name.
  fs::path other = folder_ / "other";
  {
    std::ofstream script(other);
    script << "#!/bin/sh\nexit 3\n";
  }
  fs::permissions(other, fs::perms::owner_all);
  fs::rename(other, exe_);

  Launcher launcher(ProcessSettings{});
  auto child = launcher.launch_in_job(exe_, {"--report", report_.string()}, std::move(fd));
  ASSERT_TRUE(child.ok()) << child.error();
  ASSERT_TRUE(await_report(report_));  // only the original program writes one
  EXPECT_EQ(sha256_of_descriptor(child->executable_fd()).sha256_hex, before);
}

TEST_F(LauncherTest, IdentityIsPidAndStartTimeAndNothingOnceReaped) {
  Launcher launcher(ProcessSettings{});
  auto child = launch(launcher, {"--sleep", "60000"});
  ASSERT_TRUE(child.ok()) << child.error();
  auto identity = child_identity(*child);
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->pid, static_cast<std::uint32_t>(child->pid()));
  EXPECT_GT(identity->start_time, 0u);
  EXPECT_EQ(child_identity(child->pid()), identity);

  // A process started later has a start time at least as late.
  auto own = child_identity(::getpid());
  ASSERT_TRUE(own);
  EXPECT_GE(identity->start_time, own->start_time);

  pid_t pid = child->pid();
  ASSERT_TRUE(stop_job(*child).ok());
  EXPECT_EQ(child_identity(*child), std::nullopt);
  EXPECT_EQ(child_identity(pid), std::nullopt);
}

TEST_F(LauncherTest, RefusedPathsConsumeTheDescriptor) {
  struct Case {
    std::string path;
    std::vector<std::string> args;
    const char* error;
  };
  const Case cases[] = {
      {"", {}, "Invalid install path"},
      {"/tmp/bad\xff/child", {}, "Invalid install path"},
      {"child", {}, "Invalid directory"},
      {"relative/child", {}, "Invalid directory"},
      {exe_.string(), {std::string("cut\0short", 9)}, "Cannot launch verified miner"},
  };
  Launcher launcher(ProcessSettings{});
  for (const auto& c : cases) {
    UniqueFd fd = open_exe();
    int number = fd.get();
    auto child = launcher.launch_in_job(c.path, c.args, std::move(fd));
    ASSERT_FALSE(child.ok()) << c.path;
    EXPECT_EQ(child.error(), c.error) << c.path;
    EXPECT_EQ(::fcntl(number, F_GETFD), -1) << c.path;
  }
}

// Records the gated child and keeps a pidfd of its own to look at it later.
struct Watched {
  pid_t pid = 0;
  UniqueFd pidfd;
};

TEST_F(LauncherTest, FailedHandOverReportsSafeStopOnlyOnceTheChildEnded) {
  Watched watched;
  LauncherSeams seams;
  seams.hand_over = [&](pid_t pid) {
    watched.pid = pid;
    watched.pidfd.reset(open_pidfd(pid));
    return false;
  };
  Launcher launcher(ProcessSettings{}, seams);
  auto child = launch(launcher);
  ASSERT_FALSE(child.ok());
  EXPECT_EQ(child.error(), "Miner launch safely stopped");
  ASSERT_TRUE(watched.pidfd);
  // Already ended when the sentence came back, and reaped.
  EXPECT_TRUE(wait_for_exit(watched.pidfd.get(), 0ms));
  EXPECT_TRUE(process_missing(watched.pid));
  EXPECT_FALSE(fs::exists(report_));  // the gate never opened
  EXPECT_FALSE(holds_descriptor_of(exe_));
}

TEST_F(LauncherTest, FailedHandOverWithoutConfirmedEndSaysSo) {
  Watched watched;
  LauncherSeams seams;
  seams.hand_over = [&](pid_t pid) {
    watched.pid = pid;
    return false;
  };
  seams.wait = [](int, std::chrono::milliseconds) { return false; };
  Launcher launcher(ProcessSettings{}, seams);
  auto child = launch(launcher);
  ASSERT_FALSE(child.ok());
  EXPECT_EQ(child.error(), "Unable to confirm miner stop");
  // The launcher still reaps it once it has ended.
  EXPECT_TRUE(eventually([&] { return process_missing(watched.pid); }));
}

TEST_F(LauncherTest, ProgramThatCannotBeExecutedIsReportedAndReaped) {
  Watched watched;
  LauncherSeams seams;
  seams.hand_over = [&](pid_t pid) {
    watched.pid = pid;
    return true;
  };
  fs::permissions(exe_, fs::perms::owner_read | fs::perms::owner_write);
  Launcher launcher(ProcessSettings{}, seams);
  auto child = launch(launcher);
  ASSERT_FALSE(child.ok());
  EXPECT_EQ(child.error(), "Cannot launch verified miner");
  EXPECT_GT(watched.pid, 0);
  EXPECT_TRUE(process_missing(watched.pid));
}

TEST_F(LauncherTest, MissingFolderIsReportedAndReaped) {
  Watched watched;
  LauncherSeams seams;
  seams.hand_over = [&](pid_t pid) {
    watched.pid = pid;
    return true;
  };
  UniqueFd fd = open_exe();
  Launcher launcher(ProcessSettings{}, seams);
  auto child = launcher.launch_in_job(root_ / "gone" / "child", {}, std::move(fd));
  ASSERT_FALSE(child.ok());
  EXPECT_EQ(child.error(), "Cannot launch verified miner");
  EXPECT_TRUE(process_missing(watched.pid));
}

TEST_F(LauncherTest, LaunchesFromManyThreadsAtOnce) {
  Launcher launcher(ProcessSettings{});
  std::vector<std::thread> threads;
  std::atomic<int> running{0};
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([&, i] {
      auto fd = open_for_verification(exe_);
      if (!fd) return;
      auto child = launcher.launch_in_job(exe_, {"--report", (root_ / ("r" + std::to_string(i))).string(), "--sleep",
                                                 "60000"},
                                          std::move(*fd));
      if (child && child->running()) ++running;
      if (child) (void)stop_job(*child);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(running.load(), 6);
}

}  // namespace
}  // namespace corvane::process
