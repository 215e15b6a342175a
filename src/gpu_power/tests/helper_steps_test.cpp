/*
 * Covers the helper's steps around the limiting itself: reading its two arguments, tying a process
 * id to a start time, and taking the lock. The miner check runs against a real process that the
 * test ends halfway, while the lock tests measure their waits on a manual clock. Each test builds
 * its own miner or folder, so none depends on another having run.
 */
#include "gpu_power/helper_steps.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/testing/manual_clock.hpp"
#include "core/testing/temp_dir.hpp"
#include "gpu_power/testing/sleeping_miner.hpp"

namespace corvane::gpu_power {
namespace {

using namespace std::chrono_literals;
using corvane::testing::TempDir;

TEST(HelperArguments, ExactlyTwoPlainDecimals) {
  struct Case {
    std::vector<const char*> args;
    bool ok;
  } cases[] = {
      {{"h", "4242", "987654321"}, true},   {{"h", "1", "0"}, true},
      {{"h", "0", "5"}, false},             {{"h", "-1", "5"}, false},
      {{"h", "+1", "5"}, false},            {{"h", " 1", "5"}, false},
      {{"h", "1.0", "5"}, false},           {{"h", "0x1", "5"}, false},
      {{"h", "1", ""}, false},              {{"h", "99999999999", "5"}, false},  // no pid that large
      {{"h", "1", "18446744073709551616"}, false},                               // past 64 bits
      {{"h", "1"}, false},                  {{"h", "1", "2", "3"}, false},
      {{"h", "1", "2;reboot"}, false},
  };
  for (const auto& c : cases) {
    auto parsed = parse_helper_arguments(static_cast<int>(c.args.size()), c.args.data());
    EXPECT_EQ(parsed.has_value(), c.ok) << c.args.size() << " " << c.args.back();
  }
  // The temporary vector lives to the end of this full expression, so its pointer stays good for
  // the whole call.
  auto parsed = parse_helper_arguments(3, std::vector<const char*>{"h", "4242", "987654321"}.data());
  EXPECT_EQ(parsed->pid, 4242);
  EXPECT_EQ(parsed->start_time, 987654321u);
}

TEST(HelperMinerCheck, TheIdMustStillNameTheProcessThatStartedThen) {
  testing::SleepingMiner miner;
  const auto id = miner.identity();
  auto pidfd = open_miner({static_cast<pid_t>(id.pid), id.start_time});
  ASSERT_TRUE(pidfd.has_value());
  // Same id, start time off by one: refusing this pair is what tells a reused id from the original
  // process.
  EXPECT_FALSE(open_miner({static_cast<pid_t>(id.pid), id.start_time + 1}).has_value());

  PidfdMinerWatch watch(std::move(*pidfd));
  EXPECT_TRUE(watch.running());
  EXPECT_FALSE(watch.ended_within(20ms));
  miner.end();
  EXPECT_TRUE(watch.ended_within(5s));
  EXPECT_FALSE(watch.running());
  // Even the true pair is refused once the process has ended.
  EXPECT_FALSE(open_miner({static_cast<pid_t>(id.pid), id.start_time}).has_value());
}

TEST(HelperLock, OneHolderAtATimeAndOnlyInAPrivateFolder) {
  TempDir dir;
  ManualClock clock;
  const auto folder = dir / "lock";
  auto first = take_power_lock(folder, 5s, clock);
  ASSERT_TRUE(first.ok()) << first.error();
  struct stat st {};
  // Nothing above creates the folder, so the call itself must have made it, open to its owner
  // alone.
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  const auto before = clock.now_steady();
  EXPECT_FALSE(take_power_lock(folder, 5s, clock).ok());
  EXPECT_GE(clock.now_steady() - before, 5s) << "tried for the whole wait";
  // Overwriting the result destroys the lock it held. Until here it had to stay alive, or the
  // second try would have found the lock free.
  first = fail("released");
  EXPECT_TRUE(take_power_lock(folder, 5s, clock).ok()) << "a closed holder leaves the lock free";
}

TEST(HelperLock, RefusesFoldersOthersCouldReachAndLinks) {
  TempDir dir;
  ManualClock clock;
  std::filesystem::create_directory(dir / "open");
  ::chmod((dir / "open").c_str(), 0755);
  EXPECT_FALSE(take_power_lock(dir / "open", 0ms, clock).ok());

  std::filesystem::create_directory(dir / "real");
  ::chmod((dir / "real").c_str(), 0700);
  // The link leads to a folder of mode 0700, so only the link itself can be the ground for
  // refusal.
  std::filesystem::create_directory_symlink(dir / "real", dir / "link");
  EXPECT_FALSE(take_power_lock(dir / "link", 0ms, clock).ok());

  corvane::testing::write_text(dir / "target", "");
  // Now the folder passes and the lock file's own name is the link, so a check of the folder alone
  // would not do.
  std::filesystem::create_symlink(dir / "target", dir / "real" / kLockFileName);
  EXPECT_FALSE(take_power_lock(dir / "real", 0ms, clock).ok());
}

}  // namespace
}  // namespace corvane::gpu_power
