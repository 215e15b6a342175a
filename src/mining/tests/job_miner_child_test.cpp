// The session over a real child started through the launcher.
#include "mining/job_miner_child.hpp"

#include <sys/ptrace.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "mining/commands.hpp"
#include "mining/events_log.hpp"
#include "mining/session.hpp"
#include "mining/watchdog.hpp"
#include "system/process/verified_file.hpp"
#include "mining/testing/temp_dir.hpp"
#include "core/testing/manual_clock.hpp"

namespace corvane::mining {
namespace {

using namespace std::chrono_literals;

// Opens the shell and moves the descriptor into the launch, which owns it from then on. The result
// is wrapped as a MinerChild, so the session handles a real process through the same interface as
// a fake one.
std::unique_ptr<MinerChild> start_shell(process::Launcher& launcher, const std::string& script) {
  auto fd = process::open_for_verification("/bin/sh");
  EXPECT_TRUE(fd);
  auto child = launcher.launch_in_job("/bin/sh", {"-c", script}, std::move(*fd));
  EXPECT_TRUE(child) << (child ? "" : child.error());
  return std::make_unique<JobMinerChild>(std::move(*child));
}

TEST(JobMinerChildTest, MinerThatExitsWithOneIsPausedWithSomeOne) {
  process::Launcher launcher{ProcessSettings{}};
  ManualClock clock;
  testing::TempDir dir;
  MiningSession s = new_mining_session(clock.now_steady());
  s.events_folder = dir.path();
  s.binding = MiningBinding{"passkey", "a", "w", "quai-coinbase-v1"};
  s.child = start_shell(launcher, "exit 1");
  // Gives the exit up to about five seconds, 500 polls 10 ms apart. The session lets go of the
  // child in the poll that sees its end, and the second check avoids a sleep after that.
  for (int i = 0; i < 500 && s.child; ++i) {
    poll_mining_session(s, clock);
    if (s.child) std::this_thread::sleep_for(10ms);
  }
  ASSERT_FALSE(s.child);
  EXPECT_EQ(s.status, "Rigel exited (exit code Some(1)). Waiting to resume.");
  // An exit of the miner's own keeps the binding, which fits a status that speaks of resuming.
  EXPECT_TRUE(s.binding);
}

TEST(JobMinerChildTest, StopEndsARunningMiner) {
  process::Launcher launcher{ProcessSettings{}};
  ManualClock clock;
  MiningSession s = new_mining_session(clock.now_steady());
  // exec replaces the shell, so the sleep is the launched child itself and not a descendant of it.
  s.child = start_shell(launcher, "exec sleep 600");
  // A poll must leave a living child in place; without this check the later loop could pass for
  // the wrong reason.
  poll_mining_session(s, clock);
  ASSERT_TRUE(s.child) << "still running";
  ASSERT_TRUE(stop_miner(s, clock, "Mining stopped."));
  // The child object is still in the session at this point: miner_running goes by the stop that
  // was asked for, and a later poll removes the child.
  EXPECT_FALSE(miner_running(s)) << "stopping, not running";
  // Its end is looked for by later polls, not waited for by the stop.
  for (int i = 0; i < 500 && s.child; ++i) {
    poll_mining_session(s, clock);
    if (s.child) std::this_thread::sleep_for(10ms);
  }
  EXPECT_FALSE(s.child);
  EXPECT_EQ(s.last_stop_reason, "Mining stopped.");
  EXPECT_EQ(s.status, "Mining stopped.");
}

// A descendant the test traces: once killed, its end is told to the test
// alone until the test collects it, so the job's keeper cannot reap it and
// the stop cannot be confirmed meanwhile, as with a frozen process. Within the
// stop's bound the stop reads as done; past it as failing and retried.
TEST(JobMinerChildTest, ADescendantThatCannotBeReapedNeverMakesTheWindowWait) {
  struct Case {
    std::chrono::milliseconds stop_wait;
    std::string answer;  // of stop_mining: its value or its error
    bool running_while_held;
    std::string message_while_held;
    std::string events;
  } cases[] = {
      {10s, "Mining stopped.", false, "Mining stopped.", "1700000000 Mining stopped.\n"},
      {0ms, "Waiting for miner termination", true, "Waiting for miner termination; retrying the stop.",
       "1700000000 Mining stopped.\n1700000000 Miner stop confirmed after retry.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stop_wait.count());
    const auto window_thread = std::this_thread::get_id();
    std::mutex mutex;
    std::vector<std::chrono::milliseconds> waits_on_window_thread;
    process::LauncherSeams seams;
    // Passes each wait on to the real function and notes the limits asked for on the test's
    // thread, which plays the window's thread. Waits on other threads may take their time and are
    // not noted.
    seams.wait = [&](int pidfd, std::chrono::milliseconds limit) {
      if (std::this_thread::get_id() == window_thread) {
        std::lock_guard lock(mutex);
        waits_on_window_thread.push_back(limit);
      }
      return process::wait_for_exit(pidfd, limit);
    };
    ProcessSettings settings;
    settings.stop_wait = c.stop_wait;
    process::Launcher launcher{settings, seams};
    ManualClock clock;
    testing::TempDir dir;
    const auto pid_file = dir.path() / "descendant";
    State state(dir.path(), new_mining_session(clock.now_steady()));
    {
      auto s = state.session.lock();
      s->events_folder = dir.path();
      s->identity = Identity{};
      s->identity->wallet = "0x0012345678901234567890123456789012345678";
      // The manual clock is not moved in this test, so the identity cannot expire while the
      // watchdog runs.
      s->identity_expires_at = clock.now_steady() + 1h;
      s->binding = MiningBinding{"", "", s->identity->wallet, ""};
      // The shell starts a sleep in the background, writes down its pid, and then becomes a sleep
      // itself. That gives a child and one descendant, both of which the stop has to end.
      s->child = start_shell(launcher, "sleep 600 & echo $! > " + pid_file.string() + "; exec sleep 600");
    }
    pid_t descendant = 0;
    for (int i = 0; i < 500 && descendant == 0; ++i) {
      // A file that is absent or still empty leaves descendant at 0, so the loop tries again.
      std::ifstream(pid_file) >> descendant;
      if (descendant == 0) std::this_thread::sleep_for(10ms);
    }
    ASSERT_GT(descendant, 0);
    // PTRACE_SEIZE attaches without stopping the process, so the descendant is still running
    // normally when the stop comes.
    if (::ptrace(PTRACE_SEIZE, descendant, nullptr, nullptr) != 0) GTEST_SKIP() << "this machine allows no tracing";

    CallerCheck allowed = [] { return Status{}; };
    telemetry::State telemetry;
    auto stopped = stop_mining(state, clock, allowed);
    EXPECT_EQ(stopped ? *stopped : stopped.error(), c.answer);
    for (int cycle = 0; cycle < 5; ++cycle) {
      auto status = mining_state(state, telemetry, clock, MiningSettings{}, allowed);
      ASSERT_TRUE(status.ok()) << status.error();
      EXPECT_EQ((*status)["running"], c.running_while_held);
      EXPECT_EQ((*status)["message"], c.message_while_held);
      Watchdog{state, clock}.cycle();
      std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(state.session.lock()->child) << "the end cannot be seen while the descendant is held";
    {
      std::lock_guard lock(mutex);
      // A limit of zero only looks whether the process has ended; anything above it could hold up
      // the window.
      for (auto limit : waits_on_window_thread) EXPECT_EQ(limit.count(), 0) << "a wait on the window's thread";
    }

    int status = 0;
    // As the tracer, the test collects the end first, and only then can the job's side see it.
    // __WALL waits for children of every kind.
    ASSERT_EQ(::waitpid(descendant, &status, __WALL), descendant);
    for (int i = 0; i < 500 && state.session.lock()->child; ++i) {
      Watchdog{state, clock}.cycle();
      std::this_thread::sleep_for(10ms);
    }
    auto s = state.session.lock();
    EXPECT_FALSE(s->child);
    EXPECT_EQ(s->status, "Mining stopped.");
    // Both lines of the second row carry the same second because the clock stands still.
    EXPECT_EQ(testing::read_text(dir.path() / "desktop-events.log"), c.events) << "never an exit of its own";
  }
}

}  // namespace
}  // namespace corvane::mining
