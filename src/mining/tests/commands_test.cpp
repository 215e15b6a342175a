// The mining page's commands over a scripted miner child.
#include "mining/commands.hpp"

#include "mining/answer_once.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/locked_work.hpp"
#include "core/testing/processes.hpp"
#include "mining/events_log.hpp"
#include "mining/job_monitor.hpp"
#include "mining/testing/fake_child.hpp"
#include "mining/testing/temp_dir.hpp"
#include "core/testing/manual_clock.hpp"

namespace corvane::mining {
namespace {

using namespace std::chrono_literals;
using testing::ChildScript;
using testing::FakeChild;

const std::string kWallet = "0x0071c7656ec7ab88b098defb751b7401b5f6d897";
// SHA-256 of "abc", the miner file of these tests.
const std::string kAbcDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

Identity sample_identity() {
  Identity id;
  id.purpose = "quai-coinbase-v1";
  id.account = "123e4567-e89b-12d3-a456-426614174000";
  id.wallet = kWallet;
  id.method = "passkey";
  return id;
}

struct Started {
  std::filesystem::path program;
  std::vector<std::string> arguments;
  int executable = -1;
};

class CommandsTest : public ::testing::Test {
 protected:
  ManualClock clock{1'700'000'000};
  testing::TempDir dir;
  State state{dir.path(), new_mining_session(clock.now_steady())};
  telemetry::State telemetry;
  std::shared_ptr<ChildScript> script = std::make_shared<ChildScript>();
  std::vector<Started> started;
  std::optional<std::string> launch_error;
  std::vector<process::ChildIdentity> power_tasks;
  MinerLaunch launch;
  CallerCheck allowed = [] { return Status{}; };

  void SetUp() override {
    state.session.lock()->events_folder = dir.path();
    testing::write_text(dir.path() / "rigel", "abc");
    launch.settings.miner_digest = kAbcDigest;
    launch.start = [this](const std::filesystem::path& program, const std::vector<std::string>& arguments,
                          process::UniqueFd executable) -> Result<std::unique_ptr<MinerChild>> {
      started.push_back({program, arguments, executable.get()});
      if (launch_error) return fail(*launch_error);
      return std::unique_ptr<MinerChild>(std::make_unique<FakeChild>(script));
    };
    launch.power_task = [this](const std::filesystem::path&, process::ChildIdentity id) { power_tasks.push_back(id); };
  }

  // Verified and prepared, ready to start.
  void verify(std::chrono::milliseconds lease = 15s) {
    auto s = state.session.lock();
    s->identity = sample_identity();
    s->identity_expires_at = clock.now_steady() + lease;
    s->prepared = true;
  }
  StartRequest request() {
    auto id = sample_identity();
    return {true, Pool::HeroMiners, id.method, id.account, id.wallet};
  }
  Result<std::string> start(const StartRequest& r) { return start_mining(state, clock, launch, allowed, r); }
  json status() {
    auto s = mining_state(state, telemetry, clock, launch.settings, allowed);
    EXPECT_TRUE(s) << (s ? "" : s.error());
    return s ? *s : json();
  }
  std::string events() { return testing::read_text(dir.path() / "desktop-events.log"); }
};

TEST_F(CommandsTest, StateHasExactlyTheTwentyKeys) {
  json s = status();
  std::vector<std::string> keys;
  for (auto it = s.begin(); it != s.end(); ++it) keys.push_back(it.key());
  std::vector<std::string> expected = {"account",     "cooling",  "gpu",       "jobNotifications", "localStats",
                                       "localTest",   "message",  "method",    "pool",             "poolHashrate",
                                       "prepared",    "preparing", "ready",    "resuming",         "running",
                                       "server",      "testReady", "uptime",   "wallet",           "workerStats"};
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(s["message"], "Sign in to your Corvane Passkey account.");
  EXPECT_EQ(s["server"], "stratum+ssl://quai.herominers.com:1185");
  EXPECT_TRUE(s["wallet"].is_null());
  EXPECT_FALSE(s["ready"]);
  EXPECT_FALSE(s["localTest"]);
  // A new telemetry record is empty.
  EXPECT_TRUE(s["gpu"].is_null());
  EXPECT_TRUE(s["poolHashrate"].is_null());
  EXPECT_FALSE(s["testReady"]);
}

TEST_F(CommandsTest, StartLaunchesBindsAndLogs) {
  verify();
  auto r = start(request());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, "Miner launched; waiting for verified statistics.");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].program, dir.path() / "rigel");
  EXPECT_GE(started[0].executable, 0);
  auto s = state.session.lock();
  ASSERT_TRUE(s->binding);
  EXPECT_TRUE(binding_equals(*s->binding, *s->identity));
  EXPECT_TRUE(s->adaptive_power);
  EXPECT_TRUE(s->child);
  EXPECT_TRUE(s->job_monitor);
  EXPECT_EQ(s->started_at, clock.now_steady());
  EXPECT_EQ(power_tasks.size(), 1u) << "the GPU power task starts with each launch";
  EXPECT_EQ(events(), "1700000000 Mining started by user.\n");
}

TEST_F(CommandsTest, StartRefusesInOrder) {
  // Consent first, before the miner file is read (it is missing here).
  std::filesystem::remove(dir.path() / "rigel");
  StartRequest no_consent = request();
  no_consent.consent = false;
  EXPECT_EQ(start(no_consent).error(), "Explicit mining consent is required");
  EXPECT_EQ(start(request()).error(), "Miner binary unavailable");
  testing::write_text(dir.path() / "rigel", "abc");

  verify();
  StartRequest other_pool = request();
  other_pool.expected_pool = Pool::StratumX;
  EXPECT_EQ(start(other_pool).error(), "Miner is not ready");

  // Past the deadline the poll pauses first, so the identity is gone.
  clock.advance(15s);
  EXPECT_EQ(start(request()).error(), "Verified account required");

  verify();
  const std::vector<std::string StartRequest::*> fields = {&StartRequest::expected_method,
                                                           &StartRequest::expected_account,
                                                           &StartRequest::expected_wallet};
  for (auto field : fields) {
    StartRequest r = request();
    (r.*field).back() ^= 1;
    EXPECT_EQ(start(r).error(), "Account changed. Review the wallet again.") << r.*field;
  }
  EXPECT_TRUE(started.empty());

  ASSERT_TRUE(start(request()));
  EXPECT_EQ(start(request()).error(), "Miner is not ready") << "a miner already runs";
  state.session.lock()->child.reset();
  state.session.lock()->preparing = true;
  EXPECT_EQ(start(request()).error(), "Miner is not ready");
}

TEST_F(CommandsTest, FailedLaunchKeepsAdaptivePowerAndNoBinding) {
  verify();
  launch_error = "Cannot launch verified miner";
  EXPECT_EQ(start(request()).error(), "Cannot launch verified miner");
  auto s = state.session.lock();
  EXPECT_TRUE(s->adaptive_power);
  EXPECT_FALSE(s->binding);
  EXPECT_FALSE(s->child);
  EXPECT_FALSE(s->job_monitor);
  // The new worker name stays, and its log is gone with the failed launch.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / miner_log_name(s->worker)));
  EXPECT_EQ(started.at(0).arguments.at(7), kWallet + "." + s->worker);
}

// A miner file that stops passing its check is prepared again, not left READY.
TEST_F(CommandsTest, ADamagedMinerFileIsNoLongerPrepared) {
  verify();
  testing::write_text(dir.path() / "rigel", "abd");
  EXPECT_EQ(start(request()).error(), "Miner integrity check failed");
  EXPECT_FALSE(state.session.lock()->prepared);
  EXPECT_FALSE(status()["ready"]);
}

TEST_F(CommandsTest, StopShowsItsMessageUntilTheNextLaunch) {
  verify();
  ASSERT_TRUE(start(request()));
  auto stopped = stop_mining(state, clock, allowed);
  ASSERT_TRUE(stopped);
  EXPECT_EQ(*stopped, "Mining stopped.");
  state.session.lock()->status = "Wallet connected.";
  EXPECT_EQ(status()["message"], "Mining stopped.");
  // Without a miner a stop changes the status only.
  ASSERT_TRUE(stop_mining(state, clock, allowed));
  EXPECT_EQ(state.session.lock()->status, "Mining stopped.");
}

// A stopped copy of the program holding the events log's lock holds neither
// the start nor the stop (nor the stop's kill); their lines go in once that
// copy goes on, each once and in order.
TEST_F(CommandsTest, AStoppedCopyHoldingTheEventsLogHoldsNeitherStartNorStop) {
  verify();
  corvane::testing::StoppedLockHolder peer(dir.path() / "desktop-events.log.lock");
  ASSERT_TRUE(peer.held());
  const auto begin = std::chrono::steady_clock::now();
  auto started_now = start(request());
  ASSERT_TRUE(started_now) << started_now.error();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 1s);
  const auto stop_begin = std::chrono::steady_clock::now();
  auto stopped = stop_mining(state, clock, allowed);
  ASSERT_TRUE(stopped) << stopped.error();
  EXPECT_LT(std::chrono::steady_clock::now() - stop_begin, 1s);
  EXPECT_EQ(script->stops, 1) << "the kill went out";
  EXPECT_EQ(events(), "");

  peer.release();
  ASSERT_TRUE(LockedWork::shared().drain(3s));
  EXPECT_EQ(events(), "1700000000 Mining started by user.\n1700000000 Mining stopped.\n");
}

// The window's thread checks the caller and the consent; the miner file is
// read and hashed, and the miner launched, only by the work handed to the
// blocking runner, which gives the one answer.
TEST_F(CommandsTest, StartReadsTheMinerFileOnTheBlockingRunner) {
  verify();
  auto shared_state = std::shared_ptr<State>(&state, [](State*) {});
  auto shared_clock = std::shared_ptr<const Clock>(&clock, [](const Clock*) {});
  auto shared_launch = std::shared_ptr<const MinerLaunch>(&launch, [](const MinerLaunch*) {});
  std::vector<std::function<void()>> handed;
  const BlockingRunner runner = [&](std::function<void()> work) { handed.push_back(std::move(work)); };
  std::vector<Result<std::string>> answers;
  const auto answer = [&](Result<std::string> r) { answers.push_back(std::move(r)); };

  StartRequest refused = request();
  refused.consent = false;
  start_mining_off_thread(shared_state, shared_clock, shared_launch, allowed, refused, runner, answer);
  const CallerCheck wrong_window = [] { return Status(fail("Window not authorized")); };
  start_mining_off_thread(shared_state, shared_clock, shared_launch, wrong_window, request(), runner, answer);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].error(), "Explicit mining consent is required");
  EXPECT_EQ(answers[1].error(), "Window not authorized");
  EXPECT_TRUE(handed.empty());

  start_mining_off_thread(shared_state, shared_clock, shared_launch, allowed, request(), runner, answer);
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(answers.size(), 2u) << "no answer before the work ran";
  EXPECT_TRUE(started.empty());
  testing::write_text(dir.path() / "rigel", "abd");  // read by the work, not before it
  handed[0]();
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[2].error(), "Miner integrity check failed");
  testing::write_text(dir.path() / "rigel", "abc");
  verify();
  start_mining_off_thread(shared_state, shared_clock, shared_launch, allowed, request(), runner, answer);
  ASSERT_EQ(handed.size(), 2u);
  handed[1]();
  ASSERT_EQ(answers.size(), 4u);
  ASSERT_TRUE(answers[3]) << answers[3].error();
  EXPECT_EQ(*answers[3], "Miner launched; waiting for verified statistics.");
  EXPECT_EQ(started.size(), 1u);
}

// Whatever becomes of the work, the start answers exactly once: refused by
// the runner, dropped unrun, or run; and the consent is read only on the
// calling thread, before the hand-off.
TEST_F(CommandsTest, AStartOffTheWindowsThreadAnswersExactlyOnce) {
  verify();
  auto shared_state = std::shared_ptr<State>(&state, [](State*) {});
  auto shared_clock = std::shared_ptr<const Clock>(&clock, [](const Clock*) {});
  auto shared_launch = std::shared_ptr<const MinerLaunch>(&launch, [](const MinerLaunch*) {});
  struct Case {
    const char* what;
    BlockingRunner runner;
    const char* sentence;  // null: the launch's status
  };
  const Case cases[] = {
      {"refused", [](std::function<void()>) { throw std::runtime_error("pool stopped"); }, "Command failed"},
      {"dropped unrun", [](std::function<void()> work) { auto dropped = std::move(work); }, "Command failed"},
      {"run", [](std::function<void()> work) { work(); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Result<std::string>> answers;
    start_mining_off_thread(shared_state, shared_clock, shared_launch, allowed, request(), c.runner,
                            [&](Result<std::string> r) { answers.push_back(std::move(r)); });
    ASSERT_EQ(answers.size(), 1u);
    if (c.sentence) {
      EXPECT_EQ(answers[0].error(), c.sentence);
    } else {
      ASSERT_TRUE(answers[0]) << answers[0].error();
      EXPECT_EQ(*answers[0], kLaunchedStatus);
    }
  }
  EXPECT_EQ(started.size(), 1u);
}

TEST(AnswerOnceDeathTest, ASecondAnswerIsAFaultInDebugBuilds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  int given = 0;
  EXPECT_DEBUG_DEATH(
      {
        AnswerOnce<int> answer([&](int) { ++given; }, -1);
        answer(1);
        answer(2);
      },
      "answered twice");
  // Release builds drop the second answer and give no fallback either.
  EXPECT_LE(given, 1);
}

TEST_F(CommandsTest, PoolChangesOnlyWhileStoppedAndUnbound) {
  ASSERT_TRUE(choose_pool(state, allowed, Pool::StratumX));
  EXPECT_EQ(status()["server"], "stratum+tcp://quai.stratumx.net:3335");
  state.session.lock()->binding = MiningBinding{"passkey", "a", "w", "p"};  // paused, waiting to resume
  EXPECT_EQ(choose_pool(state, allowed, Pool::HeroMiners).error(), "Stop mining before changing pools.");
  EXPECT_EQ(status()["pool"], "StratumX");
}

TEST_F(CommandsTest, CallerCheckAndPoisonedLocks) {
  CallerCheck refused = [] { return Status(fail("Unauthorized window")); };
  EXPECT_EQ(mining_state(state, telemetry, clock, launch.settings, refused).error(), "Unauthorized window");
  EXPECT_EQ(start_mining(state, clock, launch, refused, request()).error(), "Unauthorized window");
  EXPECT_EQ(stop_mining(state, clock, refused).error(), "Unauthorized window");
  EXPECT_EQ(choose_pool(state, refused, Pool::StratumX).error(), "Unauthorized window");
  telemetry.telemetry.lock().poison();
  EXPECT_EQ(mining_state(state, telemetry, clock, launch.settings, allowed).error(), "Telemetry unavailable");
  state.session.lock().poison();
  EXPECT_EQ(mining_state(state, telemetry, clock, launch.settings, allowed).error(), "State unavailable");
  EXPECT_EQ(start(request()).error(), "State unavailable");
  EXPECT_EQ(stop_mining(state, clock, allowed).error(), "State unavailable");
  EXPECT_EQ(choose_pool(state, allowed, Pool::StratumX).error(), "State unavailable");
}

class RunningStateTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    restart();
  }
  // A freshly launched miner on HeroMiners.
  void restart() {
    {
      auto s = state.session.lock();
      s->child.reset();
      s->binding.reset();
      s->pool = Pool::HeroMiners;
    }
    verify(3600s);
    ASSERT_TRUE(start(request()));
    worker = state.session.lock()->worker;
  }
  std::string worker;
  telemetry::WorkerSample sample(json body, std::string wallet = kWallet, std::optional<std::string> w = {}) {
    return {std::move(wallet), w.value_or(worker), std::move(body)};
  }
};

TEST_F(RunningStateTest, UptimeCountsWholeSeconds) {
  clock.advance(59'900ms);
  EXPECT_EQ(status()["uptime"], 59);
  EXPECT_TRUE(status()["running"]);
  EXPECT_FALSE(status()["ready"]);
}

TEST_F(RunningStateTest, LocalStatsOnlyForThisWalletWorkerAndMiner) {
  const json body = {{"at", 1'700'000'000}, {"hashrate", 1.5}};
  struct Case {
    const char* name;
    std::function<void()> change;
    bool shown;
  };
  const std::vector<Case> cases = {
      {"all hold", [] {}, true},
      {"other wallet", [&] { telemetry.telemetry.lock()->local_stats = sample(body, "0x00" + std::string(38, '1')); }, false},
      {"other worker", [&] { telemetry.telemetry.lock()->local_stats = sample(body, kWallet, "cv000000000000"); }, false},
      {"no sample", [&] { telemetry.telemetry.lock()->local_stats.reset(); }, false},
      {"no miner", [&] { state.session.lock()->child.reset(); }, false},
      {"no identity", [&] { state.session.lock()->identity.reset(); }, false},
  };
  for (const auto& c : cases) {
    telemetry.telemetry.lock()->local_stats = sample(body);
    c.change();
    json shown = status()["localStats"];
    if (c.shown) {
      EXPECT_EQ(shown, body) << c.name;
    } else {
      EXPECT_TRUE(shown.is_null()) << c.name;
    }
    restart();
  }
}

TEST_F(RunningStateTest, WorkerStatsOnlyFromThisLaunchOnStratumX) {
  struct Case {
    const char* name;
    std::function<void()> change;
    bool shown;
  };
  auto stratumx = [&] {
    state.session.lock()->pool = Pool::StratumX;
  };
  const std::vector<Case> cases = {
      {"all hold", stratumx, true},
      {"HeroMiners", [] {}, false},
      {"taken before the launch", [&] { stratumx(); telemetry.telemetry.lock()->worker_stats->sample["at"] = 1'699'999'999; }, false},
      {"ahead counts as new", [&] { stratumx(); telemetry.telemetry.lock()->worker_stats->sample["at"] = 1'800'000'000; }, true},
      {"negative at", [&] { stratumx(); telemetry.telemetry.lock()->worker_stats->sample["at"] = -1; }, false},
      {"text at", [&] { stratumx(); telemetry.telemetry.lock()->worker_stats->sample["at"] = "1700000010"; }, false},
      {"other wallet", [&] { stratumx(); telemetry.telemetry.lock()->worker_stats->wallet = "x"; }, false},
      {"other worker", [&] { stratumx(); telemetry.telemetry.lock()->worker_stats->worker = "cv000000000000"; }, false},
      {"no miner", [&] { stratumx(); state.session.lock()->child.reset(); }, false},
      {"no identity", [&] { stratumx(); state.session.lock()->identity.reset(); }, false},
  };
  for (const auto& c : cases) {
    clock.advance(20s);
    // Taken 10 s after the launch, read 20 s after it: 10 s old.
    telemetry.telemetry.lock()->worker_stats = sample({{"at", clock.now_unix() - 10}, {"hashrate", 2.0}});
    c.change();
    json shown = status()["workerStats"];
    EXPECT_EQ(!shown.is_null(), c.shown) << c.name;
    restart();
  }
}

TEST_F(RunningStateTest, TelemetryAndCoolingAsReported) {
  {
    auto t = telemetry.telemetry.lock();
    t->gpu = "GPU 0: 61 C";
    t->pool_hashrate = std::numeric_limits<double>::infinity();
  }
  state.session.lock()->job_notifications = 7;
  json s = status();
  EXPECT_EQ(s["gpu"], "GPU 0: 61 C");
  EXPECT_TRUE(s["poolHashrate"].is_null());
  EXPECT_EQ(s["jobNotifications"], 7);
  EXPECT_FALSE(s["testReady"]) << "a miner runs";
  EXPECT_FALSE(s["cooling"]);
  auto monitor = state.session.lock()->job_monitor;
  monitor->log.lock()->overheated.insert("0");
  EXPECT_TRUE(status()["cooling"]);
  monitor->log.lock().poison();
  EXPECT_FALSE(status()["cooling"]);
}

}  // namespace
}  // namespace corvane::mining
