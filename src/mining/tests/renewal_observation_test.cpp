/*
 * Calls renewal_observation with a clock that stands still and compares the text of two log files
 * with exact lines. A failure is written to renewal.log, and also to desktop-events.log while the
 * session holds a miner child. The other tests cover what keeps a line out of one log or both: the
 * kind of event, a missing miner, a refused caller, a poisoned session lock, or log locks held by
 * another process.
 */
#include "mining/renewal_observation.hpp"

#include <gtest/gtest.h>

#include "core/locked_work.hpp"
#include "core/testing/processes.hpp"
#include "mining/testing/fake_child.hpp"
#include "mining/testing/temp_dir.hpp"
#include "core/testing/manual_clock.hpp"

namespace corvane::mining {
namespace {

namespace fs = std::filesystem;

class RenewalObservationTest : public ::testing::Test {
 protected:
  ManualClock clock{1'700'000'000};
  testing::TempDir dir;
  fs::path folder = dir.path() / "miner";
  State state{folder, new_mining_session(clock.now_steady())};
  CallerCheck main_view = [] { return Status{}; };

  // Puts a fake child into the session, which is what makes a miner count as running. The folder
  // is not created here, so tests can take its absence as proof that nothing was written.
  void run_miner() {
    auto l = state.session.lock();
    l->events_folder = folder;
    l->child = std::make_unique<testing::FakeChild>(std::make_shared<testing::ChildScript>());
  }
  std::string events() { return testing::read_text(folder / "desktop-events.log"); }
  std::string renewals() { return testing::read_text(folder / "renewal.log"); }
};

TEST_F(RenewalObservationTest, FailureWhileMinerRunsGoesToBothLogs) {
  run_miner();
  // 3,600,000 ms is cut to 600,000 in both logs, and a code that is not recognised is replaced by
  // a fixed sentence, so the caller's text never reaches the file.
  ASSERT_TRUE(renewal_observation(state, clock, main_view, "rejected", 3'600'000, std::string("not one of ours")));
  ASSERT_TRUE(renewal_observation(state, clock, main_view, "timeout", 12'000, std::string("MINING_RENEWAL_TIMEOUT")));
  EXPECT_EQ(events(),
            "1700000000 Wallet verification: Unspecified verification error (600000 ms)\n"
            "1700000000 Wallet verification: MINING_RENEWAL_TIMEOUT (12000 ms)\n");
  EXPECT_EQ(renewals(), "1700000000 rejected 600000ms\n1700000000 timeout 12000ms\n");
}

// A stopped copy of the program holding both logs' locks does not hold the
// answer; both lines go in once it goes on.
TEST_F(RenewalObservationTest, AStoppedCopyHoldingTheLogsDoesNotHoldTheAnswer) {
  run_miner();
  // The lock files lie in this folder, and nothing has been logged yet that would have created it.
  fs::create_directories(folder);
  corvane::testing::StoppedLockHolder events_lock(folder / "desktop-events.log.lock");
  corvane::testing::StoppedLockHolder renewal_lock(folder / "renewal.log.lock");
  ASSERT_TRUE(events_lock.held() && renewal_lock.held());
  const auto begin = std::chrono::steady_clock::now();
  ASSERT_TRUE(renewal_observation(state, clock, main_view, "timeout", 12'000, std::string("MINING_RENEWAL_TIMEOUT")));
  // The bound is in real time, because the manual clock would show no delay at all.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(1));
  EXPECT_EQ(events(), "");
  EXPECT_EQ(renewals(), "");
  events_lock.release();
  renewal_lock.release();
  // The held-back lines are written by the shared worker, so the files may be read only after it
  // has drained.
  ASSERT_TRUE(LockedWork::shared().drain(std::chrono::seconds(3)));
  EXPECT_EQ(events(), "1700000000 Wallet verification: MINING_RENEWAL_TIMEOUT (12000 ms)\n");
  EXPECT_EQ(renewals(), "1700000000 timeout 12000ms\n");
}

TEST_F(RenewalObservationTest, FailureWithoutMinerOnlyGoesToRenewalLog) {
  // The events folder is set although no child is, so the missing file is due to the missing miner
  // and not to a missing path.
  state.session.lock()->events_folder = folder;
  ASSERT_TRUE(renewal_observation(state, clock, main_view, "rejected", 5, std::nullopt));
  EXPECT_FALSE(fs::exists(folder / "desktop-events.log"));
  EXPECT_EQ(renewals(), "1700000000 rejected 5ms\n");
}

TEST_F(RenewalObservationTest, RequestAndAcceptedNeverReachTheEventsLog) {
  run_miner();
  // Even with a code attached, a request is not a failure and stays out of the events log.
  ASSERT_TRUE(renewal_observation(state, clock, main_view, "request", 0, std::string("LOGIN_REQUIRED")));
  ASSERT_TRUE(renewal_observation(state, clock, main_view, "accepted", 842, std::nullopt));
  EXPECT_FALSE(fs::exists(folder / "desktop-events.log"));
  EXPECT_EQ(renewals(), "1700000000 request 0ms\n1700000000 accepted 842ms\n");
}

TEST_F(RenewalObservationTest, UnknownEventIsRefusedAndNothingWritten) {
  run_miner();
  // Event names are matched by case: "timeout" is accepted in the tests above, "Timeout" is not.
  auto r = renewal_observation(state, clock, main_view, "Timeout", 1, std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Invalid diagnostic event");
  EXPECT_FALSE(fs::exists(folder));
}

// The event itself is valid, so the refusal can only come from the caller check, whose sentence is
// passed on unchanged.
TEST_F(RenewalObservationTest, CallerRefusalIsTheAnswer) {
  CallerCheck other = [] { return Status{fail("This window cannot perform that action")}; };
  auto r = renewal_observation(state, clock, other, "request", 1, std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "This window cannot perform that action");
  EXPECT_FALSE(fs::exists(folder));
}

// Whether a miner runs cannot be read from a poisoned session, so the events line is dropped. The
// renewal line does not depend on the session and is still written.
TEST_F(RenewalObservationTest, PoisonedLockStillWritesTheRenewalLine) {
  run_miner();
  state.session.lock().poison();
  ASSERT_TRUE(renewal_observation(state, clock, main_view, "transport", 7, std::nullopt));
  EXPECT_FALSE(fs::exists(folder / "desktop-events.log"));
  EXPECT_EQ(renewals(), "1700000000 transport 7ms\n");
}

}  // namespace
}  // namespace corvane::mining
