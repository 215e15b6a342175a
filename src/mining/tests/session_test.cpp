/*
 * Exercises the life of a mining session: an identity with a deadline, a binding that records the
 * approval to mine, and a child process. Polls and stops act on the session directly, while the
 * watchdog tests move it into a State and go through its lock. An expiry or a miner's exit pauses
 * mining and keeps the binding for a later resume, whereas a user's stop clears it. A stop that
 * fails keeps the child, drops the binding and is tried again on later cycles until it succeeds.
 * FakeChild follows a ChildScript shared with the test, which sets how stops and exits turn out
 * and reads back what was done.
 */
#include "mining/session.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "core/threads.hpp"
#include "mining/testing/fake_child.hpp"
#include "mining/events_log.hpp"
#include "mining/watchdog.hpp"
#include "mining/testing/temp_dir.hpp"
#include "core/testing/manual_clock.hpp"

namespace corvane::mining {
namespace {

using namespace std::chrono_literals;
using testing::ChildScript;
using testing::FakeChild;

Identity sample_identity() {
  Identity id;
  id.purpose = "quai-coinbase-v1";
  id.account = "123e4567-e89b-12d3-a456-426614174000";
  id.wallet = "0x0012345678901234567890123456789012345678";
  id.method = "passkey";
  return id;
}

// Takes all four fields from the identity, so the pair matches and can_resume_mining accepts it.
// Tests that need a mismatch change the binding afterwards.
MiningBinding binding_for(const Identity& id) { return {id.method, id.account, id.wallet, id.purpose}; }

class SessionTest : public ::testing::Test {
 protected:
  ManualClock clock{1'700'000'000};
  testing::TempDir dir;
  MiningSession s = new_mining_session(clock.now_steady());
  // Shared with the child, so the test can still read stops and released after the session has
  // destroyed the child.
  std::shared_ptr<ChildScript> script = std::make_shared<ChildScript>();

  void SetUp() override { s.events_folder = dir.path(); }

  // The mining situation: identity, child and binding present.
  void start_mining(std::chrono::milliseconds lease = 15s) {
    s.identity = sample_identity();
    s.identity_expires_at = clock.now_steady() + lease;
    s.binding = binding_for(*s.identity);
    s.child = std::make_unique<FakeChild>(script);
    s.started_at = clock.now_steady();
    // Any value serves; it is set so that a test can see it cleared when the miner ends.
    s.job_notifications = 4;
    s.prepared = true;
  }
  std::string events() { return testing::read_text(dir.path() / "desktop-events.log"); }
};

// The 14 characters of the worker name are "cv" and 12 more. Both instants equal the current time,
// so a new session has no delay to wait out.
TEST_F(SessionTest, NewSessionHasFreshTokenWorkerAndSetupInstants) {
  EXPECT_EQ(s.session_token.size(), 64u);
  EXPECT_EQ(s.worker.size(), 14u);
  EXPECT_EQ(s.worker.substr(0, 2), "cv");
  EXPECT_EQ(s.status, "Sign in to your Corvane Passkey account.");
  EXPECT_EQ(s.pool, Pool::HeroMiners);
  EXPECT_EQ(s.resume_after, clock.now_steady());
  EXPECT_EQ(s.next_prepare_at, clock.now_steady());
}

TEST_F(SessionTest, SetupStateLogsIntoTheMiningFolder) {
  // The one folder given here becomes both the state's own folder and the place where the session
  // logs its events.
  auto state = make_mining_state(dir.path() / "miner", clock);
  auto l = state->session.lock();
  EXPECT_EQ(state->folder, dir.path() / "miner");
  EXPECT_EQ(l->events_folder, dir.path() / "miner");
  EXPECT_EQ(l->resume_after, clock.now_steady());
}

TEST_F(SessionTest, IdentityExpiresExactlyAtItsDeadline) {
  start_mining(5s);
  clock.advance(4999ms);
  poll_mining_session(s, clock);
  ASSERT_TRUE(s.identity.has_value());
  EXPECT_TRUE(s.child);

  // Now exactly 5000 ms have passed and the time equals the deadline, which counts as expired; at
  // 4999 ms everything was still in place.
  clock.advance(1ms);
  EXPECT_FALSE(can_resume_mining(s, clock));
  poll_mining_session(s, clock);
  EXPECT_FALSE(s.identity);
  EXPECT_FALSE(s.identity_expires_at);
  EXPECT_FALSE(s.child);
  EXPECT_TRUE(script->released);
  EXPECT_EQ(s.status, "Wallet authorization expired. Waiting for fresh verification.");
  EXPECT_EQ(s.last_stop_reason, s.status);
  ASSERT_TRUE(s.binding.has_value());  // a clean pause keeps the approval
  // A pause sets the earliest resume 10 s ahead, counted from the poll that noticed the expiry.
  EXPECT_EQ(s.resume_after, clock.now_steady() + 10s);
}

// Both reasons to pause hold at once. The expiry is looked at first, so its sentence is kept and
// the exit code is not mentioned.
TEST_F(SessionTest, ExpiryWinsOverExitInTheSamePoll) {
  start_mining(1s);
  script->ended = true;
  script->exit_code = 1;
  clock.advance(1s);
  poll_mining_session(s, clock);
  EXPECT_EQ(s.status, "Wallet authorization expired. Waiting for fresh verification.");
}

TEST_F(SessionTest, MinerExitPausesWithItsExitCode) {
  struct Case {
    std::optional<int> code;
    const char* reason;
  };
  for (const auto& c : {Case{1, "Rigel exited (exit code Some(1)). Waiting to resume."},
                        Case{std::nullopt, "Rigel exited (exit code None). Waiting to resume."},
                        Case{-9, "Rigel exited (exit code Some(-9)). Waiting to resume."}}) {
    // The script of the round before has already ended, and a child started on it would count as
    // exited at the first poll.
    script = std::make_shared<ChildScript>();
    start_mining();
    poll_mining_session(s, clock);
    ASSERT_TRUE(s.child) << "a running miner is left alone";
    script->ended = true;
    script->exit_code = c.code;
    poll_mining_session(s, clock);
    EXPECT_FALSE(s.child);
    EXPECT_FALSE(s.started_at);
    EXPECT_FALSE(s.job_notifications);
    EXPECT_EQ(s.status, c.reason);
    EXPECT_TRUE(s.binding.has_value());
    EXPECT_FALSE(s.identity);
    EXPECT_EQ(s.resume_after, clock.now_steady() + 10s);
    // The log grows over the three rounds, so the sentence is searched for. The space before it
    // and the newline after it make sure that it fills the rest of its line.
    EXPECT_NE(events().find(std::string(" ") + c.reason + "\n"), std::string::npos);
  }
}

// With neither child nor identity there is nothing to stop, so no line is logged and the earlier
// reason stays.
TEST_F(SessionTest, StopWithoutMinerOrIdentityOnlySetsStatus) {
  s.last_stop_reason = "earlier";
  ASSERT_TRUE(stop_miner(s, clock, "Mining stopped."));
  EXPECT_EQ(s.status, "Mining stopped.");
  EXPECT_EQ(s.last_stop_reason, "earlier");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "desktop-events.log"));
}

TEST_F(SessionTest, StopWithoutMinerLogsWhileIdentityHeldAndReasonDiffers) {
  s.identity = sample_identity();
  s.binding = binding_for(*s.identity);
  s.last_stop_reason = "Mining stopped.";
  // The reason equals last_stop_reason, so nothing is logged, but the binding is cleared all the
  // same.
  ASSERT_TRUE(stop_miner(s, clock, "Mining stopped."));
  EXPECT_FALSE(s.binding);
  EXPECT_EQ(events(), "");
  ASSERT_TRUE(stop_miner(s, clock, "Mining stopped from the desktop tray."));
  // Stopping without a child leaves last_stop_reason as it was, so the same sentence still differs
  // from it and is logged a second time.
  ASSERT_TRUE(stop_miner(s, clock, "Mining stopped from the desktop tray."));
  EXPECT_EQ(events(), "1700000000 Mining stopped from the desktop tray.\n1700000000 Mining stopped from the desktop tray.\n");
  EXPECT_EQ(s.last_stop_reason, "Mining stopped.");
}

TEST_F(SessionTest, FailedStopKeepsTheChildAndReturnsTheError) {
  start_mining();
  script->stop_failures = {"Waiting for miner termination"};
  auto stopped = stop_miner(s, clock, "Mining stopped.");
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), "Waiting for miner termination");
  // The child must stay in the session, since it is the only handle through which the stop can be
  // tried again. last_stop_reason remains empty because no stop has been confirmed.
  EXPECT_TRUE(s.child);
  EXPECT_TRUE(s.started_at);
  EXPECT_FALSE(s.binding);
  EXPECT_FALSE(s.last_stop_reason);
  EXPECT_TRUE(s.identity.has_value());
}

// A stop that fails after an expiry must not leave the miner running unauthorised:
// the watchdog retries it each tick and the status tells the user.
TEST_F(SessionTest, WatchdogRetriesAFailedStopUntilItSucceeds) {
  start_mining(1s);
  // The session now lives in the State and s is left moved-from, so everything below reads it
  // through the lock.
  State state(dir.path(), std::move(s));
  // Three failures and then a success make four stops: the pause and a retry in the first cycle,
  // then one retry in each of the next two.
  script->stop_failures = {"Waiting for miner termination", "Unable to confirm miner stop",
                           "Waiting for miner termination"};
  clock.advance(1s);
  Watchdog{state, clock}.cycle();  // pause fails, first retry fails
  {
    auto l = state.session.lock();
    EXPECT_FALSE(l->identity);
    EXPECT_FALSE(l->binding) << "a failed stop loses the binding, so no resume";
    EXPECT_TRUE(l->child);
    EXPECT_EQ(l->status, "Unable to confirm miner stop; retrying the stop.");
    EXPECT_EQ(l->resume_after, clock.now_steady() + 10s);
  }
  clock.advance(100ms);
  Watchdog{state, clock}.cycle();
  {
    auto l = state.session.lock();
    EXPECT_TRUE(l->child);
    EXPECT_EQ(l->status, "Waiting for miner termination; retrying the stop.");
  }
  clock.advance(100ms);
  Watchdog{state, clock}.cycle();
  auto l = state.session.lock();
  EXPECT_FALSE(l->child);
  EXPECT_TRUE(script->released);
  EXPECT_EQ(script->stops, 4);
  // The retry messages were temporary. Once the stop succeeds, the status returns to the reason
  // that was pending.
  EXPECT_EQ(l->status, "Wallet authorization expired. Waiting for fresh verification.");
  EXPECT_EQ(l->last_stop_reason, l->status);
  EXPECT_FALSE(l->pending_stop_reason);
  EXPECT_FALSE(l->started_at);
  // The two 100 ms steps stay within the same second, so both lines carry 1700000001. The failed
  // retries in between add no lines.
  EXPECT_EQ(events(),
            "1700000001 Wallet authorization expired. Waiting for fresh verification.\n"
            "1700000001 Miner stop confirmed after retry.\n");
}

// The user's stop clears the binding even when it fails; the miner must not
// run on unapproved, so the watchdog keeps stopping it. Whether or not the
// kill has already ended the miner itself, that end is the stop's, not an exit
// to resume from.
TEST_F(SessionTest, WatchdogRetriesAFailedUserStop) {
  for (const bool ends_when_killed : {false, true}) {
    SCOPED_TRACE(ends_when_killed ? "the kill ended the miner" : "the miner still runs");
    testing::TempDir folder;
    MiningSession fresh = new_mining_session(clock.now_steady());
    fresh.events_folder = folder.path();
    script = std::make_shared<ChildScript>();
    // The round before moved s into its State, so s needs a whole new session before start_mining
    // can fill it.
    s = std::move(fresh);
    start_mining();
    State state(folder.path(), std::move(s));
    // The user's stop uses up the first failure and the first cycle the second, so the second
    // cycle succeeds and the count comes to 3.
    script->stop_failures = {"Unable to confirm miner stop", "Waiting for miner termination"};
    // When true, the child has already ended by the next cycle. Taking that for an exit would put
    // "Rigel exited" in the status instead of the user's reason.
    script->ends_when_killed = ends_when_killed;
    {
      auto l = state.session.lock();
      auto stopped = stop_miner(*l, clock, "Mining stopped.");
      ASSERT_FALSE(stopped);
      EXPECT_EQ(stopped.error(), "Unable to confirm miner stop");
      EXPECT_TRUE(l->identity);
      EXPECT_FALSE(l->binding);
    }
    clock.advance(100ms);
    Watchdog{state, clock}.cycle();
    {
      auto l = state.session.lock();
      EXPECT_TRUE(l->child);
      EXPECT_EQ(l->status, "Waiting for miner termination; retrying the stop.");
    }
    clock.advance(100ms);
    Watchdog{state, clock}.cycle();
    auto l = state.session.lock();
    EXPECT_FALSE(l->child);
    EXPECT_EQ(script->stops, 3);
    EXPECT_EQ(l->status, "Mining stopped.");
    EXPECT_EQ(l->last_stop_reason, "Mining stopped.");
    EXPECT_FALSE(l->pending_stop_reason);
    EXPECT_FALSE(l->binding) << "nothing resumes after the user's stop";
    EXPECT_TRUE(l->identity) << "a stop keeps the verified identity";
    EXPECT_EQ(testing::read_text(folder.path() / "desktop-events.log"),
              "1700000000 Mining stopped.\n1700000000 Miner stop confirmed after retry.\n");
  }
}

// A stop whose kill went out but whose end is not seen yet succeeds at once
// and is finished by a later look, without a retry: the user's stop keeps its
// sentence, a pause on the miner's exit keeps the binding to resume with.
TEST_F(SessionTest, AStopWhoseEndIsSeenLaterIsFinishedByALaterPoll) {
  struct Case {
    const char* what;
    bool miner_exited;
    std::string reason;
    bool binding_after;
  } cases[] = {
      {"the user's stop", false, "Mining stopped.", false},
      {"a pause on the miner's exit", true, "Rigel exited (exit code Some(1)). Waiting to resume.", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir folder;
    s = new_mining_session(clock.now_steady());
    s.events_folder = folder.path();
    script = std::make_shared<ChildScript>();
    // With 2, the first poll after the stop still finds the child and the second sees its end.
    script->ending_looks = 2;
    start_mining();
    if (c.miner_exited) {
      script->ended = true;
      script->exit_code = 1;
      // This poll notices the exit and makes the one stop itself, so both rows end with a count of
      // 1.
      poll_mining_session(s, clock);
    } else {
      ASSERT_TRUE(stop_miner(s, clock, c.reason));
    }
    EXPECT_TRUE(s.child) << "kept until its end is seen";
    // Having a child is not the same as running: one that has been killed stays in the session but
    // no longer counts as a running miner.
    EXPECT_FALSE(miner_running(s));
    EXPECT_EQ(s.status, c.reason);
    EXPECT_FALSE(s.started_at);
    poll_mining_session(s, clock);
    EXPECT_TRUE(s.child);
    poll_mining_session(s, clock);
    EXPECT_FALSE(s.child);
    EXPECT_TRUE(script->released);
    EXPECT_EQ(script->stops, 1) << "never stopped again";
    EXPECT_EQ(s.status, c.reason);
    EXPECT_EQ(s.last_stop_reason, c.reason);
    EXPECT_EQ(s.binding.has_value(), c.binding_after);
    // One line only: seeing the end later logs nothing more, unlike a stop confirmed after a
    // retry.
    EXPECT_EQ(testing::read_text(folder.path() / "desktop-events.log"), "1700000000 " + c.reason + "\n");
  }
}

// No stop has failed here and no reason is pending. A child without a binding is reason enough to
// stop it.
TEST_F(SessionTest, RetryStopsAChildRecordedWithoutABinding) {
  start_mining();
  s.binding.reset();
  retry_pending_stop(s, clock);
  EXPECT_FALSE(s.child);
  EXPECT_EQ(script->stops, 1);
}

TEST_F(SessionTest, StopRetryAlsoRunsWhenAFreshIdentityArrivesMeanwhile) {
  start_mining();
  script->stop_failures = {"Waiting for miner termination"};
  // The reset's stop fails, so the child remains without a binding while its reason waits for the
  // retry.
  reset_mining_session(s, clock, "Switching wallet connection.");
  ASSERT_TRUE(s.child);
  // The new identity brings no binding with it, so it does not authorise the child left over from
  // before.
  s.identity = sample_identity();  // a later accepted identity
  retry_pending_stop(s, clock);
  EXPECT_FALSE(s.child);
  EXPECT_EQ(s.status, "Switching wallet connection.");
}

// The counterpart to the tests above: with its binding in place and no stop pending, the child
// must not be touched.
TEST_F(SessionTest, RetryLeavesAnAuthorisedMinerAlone) {
  start_mining();
  retry_pending_stop(s, clock);
  EXPECT_TRUE(s.child);
  EXPECT_EQ(script->stops, 0);
}

TEST_F(SessionTest, ResetDropsIdentityChallengeAndToken) {
  start_mining();
  s.challenge_issued_at = clock.now_steady();
  // A copy, because the reset replaces the token in place.
  const auto token = s.session_token;
  reset_mining_session(s, clock, "Desktop exited.");
  EXPECT_FALSE(s.identity);
  EXPECT_FALSE(s.identity_expires_at);
  EXPECT_FALSE(s.challenge_issued_at);
  EXPECT_FALSE(s.binding);
  EXPECT_FALSE(s.child);
  EXPECT_NE(s.session_token, token);
  EXPECT_EQ(s.session_token.size(), 64u);
  EXPECT_EQ(s.status, "Desktop exited.");
}

TEST_F(SessionTest, PauseWithFailedStopStillClearsIdentity) {
  start_mining();
  s.challenge_issued_at = clock.now_steady();
  const auto token = s.session_token;
  script->stop_failures = {"Unable to confirm miner stop"};
  pause_mining(s, clock, "Server could not verify the wallet (HTTP 5xx). Waiting for verification.");
  EXPECT_FALSE(s.identity);
  EXPECT_FALSE(s.binding);
  EXPECT_TRUE(s.child);
  // Unlike a reset, a pause keeps the token and the open challenge, so a verification under way
  // can still be completed.
  EXPECT_EQ(s.session_token, token);
  EXPECT_TRUE(s.challenge_issued_at);
  EXPECT_EQ(s.pending_stop_reason, "Server could not verify the wallet (HTTP 5xx). Waiting for verification.");
}

TEST_F(SessionTest, CanResumeNeedsEveryCondition) {
  // Builds a session that may resume, with resume_after equal to the current time to show that
  // this instant is already allowed.
  auto ready = [&] {
    s = new_mining_session(clock.now_steady());
    s.identity = sample_identity();
    s.binding = binding_for(*s.identity);
    s.identity_expires_at = clock.now_steady() + 5s;
    s.prepared = true;
    s.resume_after = clock.now_steady();
  };
  ready();
  EXPECT_TRUE(can_resume_mining(s, clock));
  // Each entry breaks a single condition. Index 41 is the last character of the wallet, changed
  // from 8 to 9, so the comparison has to reach the end of the text.
  const std::vector<std::pair<const char*, std::function<void()>>> breaks = {
      {"no binding", [&] { s.binding.reset(); }},
      {"no identity", [&] { s.identity.reset(); }},
      {"other wallet", [&] { s.binding->wallet[41] = '9'; }},
      {"other purpose", [&] { s.binding->purpose = "session-wallet-v2"; }},
      {"no deadline", [&] { s.identity_expires_at.reset(); }},
      {"deadline now", [&] { s.identity_expires_at = clock.now_steady(); }},
      {"child runs", [&] { s.child = std::make_unique<FakeChild>(script); }},
      {"not prepared", [&] { s.prepared = false; }},
      {"re-arm ahead", [&] { s.resume_after = clock.now_steady() + 1ms; }},
  };
  for (const auto& [name, breaker] : breaks) {
    // Rebuilding first undoes the previous break; otherwise a later entry could fail for an
    // earlier reason.
    ready();
    breaker();
    EXPECT_FALSE(can_resume_mining(s, clock)) << name;
  }
}

TEST_F(SessionTest, WatchdogSkipsAPoisonedLock) {
  start_mining(1s);
  State state(dir.path(), std::move(s));
  state.session.lock().poison();
  // The 1 s deadline is long past, so a cycle that went ahead would have cleared the identity.
  // Finding it still there shows that the session was left alone.
  clock.advance(2s);
  Watchdog{state, clock}.cycle();
  auto l = state.session.lock();
  EXPECT_TRUE(l->identity.has_value());
}

// The watchdog's thread on a clock that moves only when the thread sleeps: it
// cycles while a miner runs; once the miner's exit left nothing to watch it
// waits on the lock, so the clock stands still; then a holder that knows
// nothing of it brings something to watch, and the thread wakes and acts on it.
TEST_F(SessionTest, WatchdogThreadWaitsWhileNothingIsWatchedAndWakesForWhatArrives) {
  struct Arrival {
    const char* what;
    std::function<void(MiningSession&, const Clock&, const std::shared_ptr<ChildScript>&)> bring;
    std::function<bool(const MiningSession&)> acted;
  };
  const Arrival arrivals[] = {
      {"a fresh identity whose deadline then passes",
       [](MiningSession& m, const Clock& c, const std::shared_ptr<ChildScript>&) {
         // The deadline is taken from the thread's own clock, which moves on only if the thread
         // wakes and goes back to its periodic sleeps.
         m.identity = sample_identity();
         m.identity_expires_at = c.now_steady() + 1s;
       },
       [](const MiningSession& m) { return m.status == kExpiredReason && !m.identity; }},
      {"a miner without an identity, stopped again",
       [](MiningSession& m, const Clock&, const std::shared_ptr<ChildScript>& next) {
         // No binding comes with this child, so the watchdog has to stop it. The status expected
         // afterwards differs from the exit reason set before, which shows that a new stop took
         // place.
         m.child = std::make_unique<FakeChild>(next);
       },
       [](const MiningSession& m) { return !m.child && m.status == "Mining stopped."; }},
  };
  // Polls in real time, up to 3000 times 10 ms or about 30 s, because the manual clock says
  // nothing about how far the thread has got.
  auto eventually = [](const std::function<bool()>& done) {
    for (int i = 0; i < 3000; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  };
  for (const Arrival& arrival : arrivals) {
    // A clock of its own for each round, since the thread moves it and the fixture's clock should
    // stay where it is.
    auto thread_clock = std::make_shared<ManualClock>(1'700'000'000);
    State state(dir.path(), new_mining_session(thread_clock->now_steady()));
    auto next = std::make_shared<ChildScript>();
    next->ends_when_killed = true;
    {
      auto l = state.session.lock();
      l->identity = sample_identity();
      // The thread's sleeps move this clock at once, so a busy machine can let
      // it run through hours before the miner's exit is set: keep the
      // deadline out of its reach.
      l->identity_expires_at = thread_clock->now_steady() + 24h * 10'000;
      l->binding = binding_for(*l->identity);
      l->child = std::make_unique<FakeChild>(script);
    }
    // Declared after the state, so it is destroyed first, while the session and the clock that the
    // watchdog refers to still exist.
    ThreadSet threads(thread_clock);
    ASSERT_TRUE(threads.start(ThreadPlan{"mining-watchdog", 100ms, FirstCycle::AfterPeriod},
                              Watchdog{state, *thread_clock}));
    {
      auto l = state.session.lock();  // the script is read under the lock
      script->ended = true;
      script->exit_code = 1;
    }
    ASSERT_TRUE(eventually([&] { return !state.session.lock()->child; })) << arrival.what;
    EXPECT_EQ(state.session.lock()->status, exit_reason(1)) << arrival.what;

    const auto resting = thread_clock->now_steady();
    std::this_thread::sleep_for(200ms);
    // One period is allowed for a sleep already begun when the time was read. A thread still
    // cycling would move the clock by 100 ms on each turn and pass that bound at once.
    EXPECT_LE(thread_clock->now_steady() - resting, 100ms) << "cycled with nothing to watch";

    // The lock is a temporary that lasts until the end of this statement, so the change is made
    // under it and the thread can take it right afterwards.
    arrival.bring(*state.session.lock(), *thread_clock, next);
    EXPECT_TRUE(eventually([&] { return arrival.acted(*state.session.lock()); })) << "not woken for " << arrival.what;
    EXPECT_TRUE(threads.stop(20s).empty()) << "a stop ends the wait";
    // The next round needs a script that has not ended, as its miner must run at first.
    script = std::make_shared<ChildScript>();
  }
}

TEST(PoolTest, NamesAndUrls) {
  MiningSettings m;
  m.herominers_host = "hero.example";
  m.stratumx_host = "sx.example";
  EXPECT_EQ(pool_url(Pool::HeroMiners, m), "stratum+ssl://hero.example:1185");
  EXPECT_EQ(pool_url(Pool::StratumX, m), "stratum+tcp://sx.example:3335");
  EXPECT_EQ(pool_from_name("StratumX"), Pool::StratumX);
  // Names are matched by case, and an unknown one gives no value rather than a default pool.
  EXPECT_EQ(pool_from_name("heroMiners"), std::nullopt);
  EXPECT_EQ(pool_name(Pool::HeroMiners), "HeroMiners");
}

}  // namespace
}  // namespace corvane::mining

namespace corvane::mining {
namespace {

TEST(DesktopExitTest, WindowDestructionResetsThroughTheLock) {
  ManualClock clock;
  testing::TempDir dir;
  State state(dir.path(), new_mining_session(clock.now_steady()));
  auto script = std::make_shared<testing::ChildScript>();
  state.session.lock()->child = std::make_unique<testing::FakeChild>(script);
  // Each of these statements releases its lock at the semicolon, so the reset below can take it.
  const auto token = state.session.lock()->session_token;
  reset_mining_session_locked(state, clock, "Desktop exited.");
  {
    auto s = state.session.lock();
    EXPECT_EQ(s->status, "Desktop exited.");
    EXPECT_FALSE(s->child);
    EXPECT_NE(s->session_token, token);
  }
  state.session.lock().poison();
  // On a poisoned lock the reset changes nothing and does not throw, so the status from the first
  // reset is still there.
  reset_mining_session_locked(state, clock, "again");
  EXPECT_EQ(state.session.lock()->status, "Desktop exited.");
}

}  // namespace
}  // namespace corvane::mining
