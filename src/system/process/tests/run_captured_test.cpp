// run_captured as a job child of the launcher: what it captures, and what
// of the program's own processes outlives the run.
#include "system/process/run_captured.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/testing/temp_dir.hpp"
#include "system/process/launcher.hpp"
#include "system/process/proc_stat.hpp"

namespace corvane::process {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The scripts call sleep, setsid and sort by bare name, so the environment needs a PATH.
const std::vector<std::string> kEnvironment{"PATH=/usr/bin:/bin", "LANG=C.UTF-8"};

// Gone, or a zombie that only waits for someone else's reaping.
bool process_gone(pid_t pid) {
  // An exited process keeps its stat line until it is reaped, so a missing line alone would count
  // a zombie as still running.
  auto stat = ProcStat::read(pid);
  return !stat || stat->field(3) == "Z";
}

// The number a program wrote into file, waiting a bounded while for it.
pid_t pid_in(const fs::path& file) {
  // 500 tries 10 ms apart give about five seconds. The 0 returned after that fails the callers'
  // ASSERT_GT before they reach kill, where pid 0 would mean the test's own process group.
  for (int i = 0; i < 500; ++i) {
    std::ifstream in(file);
    pid_t pid = 0;
    // The shell creates the file before it writes the number, so an empty file means try again.
    if (in >> pid && pid > 0) return pid;
    std::this_thread::sleep_for(10ms);
  }
  return 0;
}

TEST(RunCapturedInJob, CapturesBothStreamsAndHowTheProgramEnded) {
  Launcher launcher(ProcessSettings{});
  struct Case {
    const char* what;
    std::string script;
    std::size_t cap;
    int exit_code;
    std::string out, err;
    bool out_over, err_over;
  } cases[] = {
      {"both streams and the exit code", "printf out; printf err >&2; exit 3", 64, 3, "out", "err", false, false},
      {"each stream up to its cap", "printf 0123456789; printf abc >&2", 4, 0, "0123", "abc", true, false},
      {"a signal's end", "printf x; kill -9 $$", 64, -1, "x", "", false, false},
  };
  // The cap counts for each stream alone: with 4, "0123456789" is kept as "0123" and flagged,
  // while the three bytes on stderr pass whole. A program ended by a signal is still a run, with
  // -1 as its exit code.
  for (const auto& c : cases) {
    auto run = run_captured(launcher, "/bin/sh", {"-c", c.script}, kEnvironment, CaptureLimits{10s, c.cap});
    ASSERT_TRUE(run.has_value()) << c.what;
    EXPECT_EQ(run->exit_code, c.exit_code) << c.what;
    EXPECT_EQ(run->out, c.out) << c.what;
    EXPECT_EQ(run->err, c.err) << c.what;
    EXPECT_EQ(run->out_over_cap, c.out_over) << c.what;
    EXPECT_EQ(run->err_over_cap, c.err_over) << c.what;
  }
}

TEST(RunCapturedInJob, GetsOnlyTheGivenEnvironmentAndNoInput) {
  Launcher launcher(ProcessSettings{});
  auto run = run_captured(launcher, "/bin/sh", {"-c", "env | sort; cat"}, {"ONLY=this"}, CaptureLimits{});
  ASSERT_TRUE(run.has_value());
  // The shell adds PWD by itself. cat prints nothing and ends at once because its input is empty.
  EXPECT_EQ(run->out, "ONLY=this\nPWD=" + fs::current_path().string() + "\n") << "the caller's folder, no input";
  EXPECT_EQ(run->exit_code, 0);
}

TEST(RunCapturedInJob, AProgramThatCannotRunIsNoRun) {
  Launcher launcher(ProcessSettings{});
  corvane::testing::TempDir dir{"run-captured"};
  EXPECT_FALSE(run_captured(launcher, dir.path() / "missing", {}, kEnvironment, CaptureLimits{}).has_value());
  EXPECT_FALSE(run_captured(launcher, "", {}, kEnvironment, CaptureLimits{}).has_value());
  // The length 3 keeps the NUL inside the string. A program receives its arguments as
  // NUL-terminated strings, so this one could not arrive whole and is refused.
  EXPECT_FALSE(run_captured(launcher, "/bin/true", {std::string("a\0b", 3)}, kEnvironment, CaptureLimits{}));
}

// A program that waits (pkexec on its prompt) with a child that left its
// group: the time limit ends both.
TEST(RunCapturedInJob, TheTimeLimitEndsTheProgramAndEveryProcessItStarted) {
  Launcher launcher(ProcessSettings{});
  corvane::testing::TempDir dir{"run-captured"};
  const fs::path program = dir.path() / "program", child = dir.path() / "child";
  // The shell notes its pid, starts a child in a session of its own and waits until that child has
  // noted its pid too. exec then turns each shell into sleep under the same pid, so the files name
  // the processes that are still waiting when the two seconds run out.
  auto run = run_captured(launcher, "/bin/sh",
                          {"-c", "echo $$ > '" + program.string() + "'; setsid sh -c 'echo $$ > \"" + child.string() +
                                     "\"; exec sleep 60' & while [ ! -s '" + child.string() +
                                     "' ]; do sleep 0.01; done; exec sleep 60"},
                          kEnvironment, CaptureLimits{2s, 64});
  EXPECT_FALSE(run.has_value());
  const pid_t program_pid = pid_in(program), child_pid = pid_in(child);
  ASSERT_GT(program_pid, 0);
  ASSERT_GT(child_pid, 0);
  // Checked once, without polling: both processes must already be gone when run_captured returns.
  EXPECT_TRUE(process_gone(program_pid));
  EXPECT_TRUE(process_gone(child_pid)) << "a descendant outside the group is ended too";
  // Keeps a failed test from leaving a sleeper behind.
  if (!process_gone(child_pid)) ::kill(child_pid, SIGKILL);
}

// The helper prints its ready line and detaches on purpose: a run that ended
// as it should leaves that one alone, but not what stayed in its group.
TEST(RunCapturedInJob, ARunThatEndedLeavesWhatDetachedAndEndsWhatStayedInItsGroup) {
  Launcher launcher(ProcessSettings{});
  corvane::testing::TempDir dir{"run-captured"};
  const fs::path detached = dir.path() / "detached", stayed = dir.path() / "stayed";
  // Both background processes point their streams at /dev/null, so neither holds the captured ones
  // open. The loop matters: the detached shell writes its pid only after setsid has run, so the
  // program cannot end while that process is still in its group. The second sleep has no setsid
  // and stays in the group.
  auto run = run_captured(launcher, "/bin/sh",
                          {"-c", "setsid sh -c 'echo $$ > \"" + detached.string() +
                                     "\"; exec sleep 60' </dev/null >/dev/null 2>&1 & "
                                     "sleep 60 </dev/null >/dev/null 2>&1 & echo $! > '" +
                                     stayed.string() + "'; while [ ! -s '" + detached.string() +
                                     "' ]; do sleep 0.01; done; echo ready"},
                          kEnvironment, CaptureLimits{10s, 64});
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->out, "ready\n");
  EXPECT_EQ(run->exit_code, 0);
  const pid_t detached_pid = pid_in(detached), stayed_pid = pid_in(stayed);
  ASSERT_GT(detached_pid, 0);
  ASSERT_GT(stayed_pid, 0);
  EXPECT_FALSE(process_gone(detached_pid)) << "what detached runs on";
  // The end of the group may show a little after run_captured returns, so this polls for up to
  // about five seconds.
  for (int i = 0; i < 500 && !process_gone(stayed_pid); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(process_gone(stayed_pid)) << "what stayed in the group ends with the run";
  ::kill(detached_pid, SIGKILL);
  if (!process_gone(stayed_pid)) ::kill(stayed_pid, SIGKILL);
}

}  // namespace
}  // namespace corvane::process
