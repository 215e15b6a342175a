// Debug builds stop a mining callback that runs where its header says it
// must not; release builds run it as it is.
#include "main/callback_checks.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "platform/main_loop/main_thread.hpp"

namespace corvane::main {
namespace {

class CallbackChecksDeathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    platform::mark_main_thread();
  }
  // Runs the work on a thread of its own, as the blocking pool does.
  static void on_worker(std::function<void()> work) { std::thread(std::move(work)).join(); }
  mining::StartMiner start = checked_miner_start(
      [](const std::filesystem::path&, const std::vector<std::string>&, process::UniqueFd) -> Result<std::unique_ptr<mining::MinerChild>> {
        return fail("started");
      });
};

TEST_F(CallbackChecksDeathTest, TheMinerIsStartedOffTheWindowsThread) {
  EXPECT_DEBUG_DEATH((void)start("rigel", {}, process::UniqueFd()), "off the window's thread");
  Result<std::unique_ptr<mining::MinerChild>> off = fail("not run");
  on_worker([&] { off = start("rigel", {}, process::UniqueFd()); });
  EXPECT_EQ(off.error(), "started");
}

TEST_F(CallbackChecksDeathTest, HandedOnWorkRunsOnABlockingWorker) {
  int ran = 0;
  const mining::BlockingRunner inline_runner = checked_runner([](std::function<void()> work) { work(); });
  EXPECT_DEBUG_DEATH(inline_runner([&] { ++ran; }), "runs on a blocking worker");
  const mining::BlockingRunner pool = checked_runner(on_worker);
  pool([&] { ++ran; });
  EXPECT_GE(ran, 1);
}

TEST_F(CallbackChecksDeathTest, TheCallerIsCheckedBeforeTheWorkIsHandedOn) {
  int checks = 0;
  const mining::CallerCheck check = checked_caller([&] {
    ++checks;
    return Status{};
  });
  const mining::BlockingRunner pool = checked_runner(on_worker);
  EXPECT_TRUE(check().ok());
  EXPECT_EQ(checks, 1);
  EXPECT_DEBUG_DEATH(pool([&] { (void)check(); }), "before the work is handed on");
}

}  // namespace
}  // namespace corvane::main
