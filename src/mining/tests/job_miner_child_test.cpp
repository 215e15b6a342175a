// The session over a real child started through the launcher.
#include "mining/job_miner_child.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "mining/session.hpp"
#include "system/process/verified_file.hpp"
#include "mining/testing/temp_dir.hpp"
#include "core/testing/manual_clock.hpp"

namespace corvane::mining {
namespace {

using namespace std::chrono_literals;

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
  for (int i = 0; i < 500 && s.child; ++i) {
    poll_mining_session(s, clock);
    if (s.child) std::this_thread::sleep_for(10ms);
  }
  ASSERT_FALSE(s.child);
  EXPECT_EQ(s.status, "Rigel exited (exit code Some(1)). Waiting to resume.");
  EXPECT_TRUE(s.binding);
}

TEST(JobMinerChildTest, StopEndsARunningMiner) {
  process::Launcher launcher{ProcessSettings{}};
  ManualClock clock;
  MiningSession s = new_mining_session(clock.now_steady());
  s.child = start_shell(launcher, "exec sleep 600");
  poll_mining_session(s, clock);
  ASSERT_TRUE(s.child) << "still running";
  ASSERT_TRUE(stop_miner(s, clock, "Mining stopped."));
  EXPECT_FALSE(s.child);
  EXPECT_EQ(s.last_stop_reason, "Mining stopped.");
}

}  // namespace
}  // namespace corvane::mining
