// One launch of the fake miner as the page sees it: the statistics cycle
// reads its /stat and its log, and mining_state shows the figures
// (localStats), the job count (jobNotifications) and an overheated GPU
// (cooling) while it lasts.
#include <gtest/gtest.h>

#include <thread>

#include "core/testing/manual_clock.hpp"
#include "mining/commands.hpp"
#include "mining/cooling.hpp"
#include "mining/launch.hpp"
#include "mining/miner_stats_thread.hpp"
#include "mining/testing/loopback_port.hpp"
#include "mining/testing/temp_dir.hpp"
#include "mining/verified_binary.hpp"
#include "system/process/verified_file.hpp"

namespace corvane::mining {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kWallet = "0x0071c7656ec7ab88b098defb751b7401b5f6d897";
const std::string kWorker = "cv0123456789ab";

// Host, port and user name must match what the launch below uses, HeroMiners with kWallet and
// kWorker, or the cycle would refuse the reply and localStats would stay null.
json stat_reply() {
  return json::parse(R"({"name":"Rigel","version":"1.23.2","algorithm":"kawpow",
    "hashrate":{"kawpow":12000000},
    "pools":{"kawpow":[{"connection_details":{"hostname":"quai.herominers.com","port":1185,
      "username":"0x0071c7656ec7ab88b098defb751b7401b5f6d897.cv0123456789ab"}}]}})");
}

// Joins the real parts: a launched process, its log file, its loopback statistics port and the
// page's state. The test calls the cycles itself, so no background statistics thread runs and each
// round is followed by one look at the page.
class MinerScenarioTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1'700'000'000);
  std::shared_ptr<State> mining = std::make_shared<State>(dir.path(), new_mining_session(clock->now_steady()));
  std::shared_ptr<telemetry::State> tel = std::make_shared<telemetry::State>();
  MinerLaunch launch;
  MinerStats stats;
  CallerCheck allowed = [] { return Status{}; };

  void SetUp() override {
    fs::copy_file(FAKE_RIGEL, dir.path() / "rigel");
    use_miner_api_port(launch.settings, testing::free_loopback_port());
    // Hashing the copied file lets the usual verification pass for the fake miner.
    launch.settings.miner_digest =
        process::sha256_of_descriptor(process::open_for_verification(dir.path() / "rigel")->get()).sha256_hex;
    launch.start = job_miner_starter(std::make_shared<process::Launcher>(ProcessSettings{}));
    launch.worker_name = [] { return kWorker; };
    Settings s;
    s.mining = launch.settings;
    // A path that does not exist, so the result does not depend on a graphics card in the test
    // machine.
    s.mining.nvidia_smi = (dir.path() / "no-nvidia-smi").string();
    // A loopback address, so that no cycle can reach the public pool.
    s.mining.stratumx_api = "http://127.0.0.1:9";
    stats = MinerStats{mining, tel, clock, s, std::make_shared<process::Launcher>(ProcessSettings{}), 1};
    // Held to the end of SetUp, so the identity is filled in under one lock.
    auto session = mining->session.lock();
    session->identity = Identity{};
    session->identity->purpose = "quai-coinbase-v1";
    session->identity->account = "123e4567-e89b-12d3-a456-426614174000";
    session->identity->wallet = kWallet;
    session->identity->method = "passkey";
    // Measured on the manual clock, which stands still, so a slow machine cannot let the identity
    // expire while the test waits.
    session->identity_expires_at = clock->now_steady() + 600s;
  }
  // Runs after a failed assertion too, so the real child process does not outlive its test.
  void TearDown() override {
    auto session = mining->session.lock();
    if (session->child) (void)stop_miner(*session, *clock, "Mining stopped.");
  }

  // A refused state is recorded as a failure and given back as JSON null, so the caller does not
  // read an empty result.
  json status() {
    auto s = mining_state(*mining, *tel, *clock, launch.settings, allowed);
    EXPECT_TRUE(s.ok());
    return s.ok() ? *s : json();
  }
  // Statistics cycles, bounded in rounds, until the page shows what is wanted;
  // generous, since the fake miner can take seconds to start on a busy machine.
  json cycles_until(const std::function<bool(const json&)>& wanted) {
    // At most 3000 rounds with 10 ms of sleep, so thirty seconds plus the time of the cycles.
    // After that the last state is returned even if it does not fit, which is why callers check
    // the wanted values again.
    json shown;
    for (int round = 0; round < 3000; ++round) {
      stats.cycle();
      shown = status();
      if (wanted(shown)) return shown;
      std::this_thread::sleep_for(10ms);
    }
    return shown;
  }
};

TEST_F(MinerScenarioTest, TheFakeMinersFiguresJobsAndHeatReachTheMiningPage) {
  // The miner logs two jobs and an overheated GPU#1, waits for the test, then
  // logs that GPU cooled and a third job.
  testing::write_text(dir.path() / "fake-miner.json",
                      json{{"stat", stat_reply()},
                           {"log", json::array({{{"line", "[2026-01-01 10:00:00] received a new job 1"}},
                                                {{"line", "[2026-01-01 10:00:01] GPU#1: overheated, waiting to cool down"}},
                                                {{"line", "[2026-01-01 10:00:02] received a new job 2"}},
                                                {{"await", "go-on"}},
                                                {{"line", "[2026-01-01 10:00:03] GPU#1: cooled down"}},
                                                {{"line", "[2026-01-01 10:00:04] received a new job 3"}}})}}
                          .dump());
  // Before a launch the figures and the job count are null, not zero; only cooling has a definite
  // false.
  json before = status();
  EXPECT_TRUE(before["localStats"].is_null());
  EXPECT_TRUE(before["jobNotifications"].is_null());
  EXPECT_FALSE(before["cooling"]);

  {
    // The session lock is confined to this block. The cycles and the status look-up below need the
    // same session and would block if the lock were still held.
    auto session = mining->session.lock();
    auto executable = open_verified_miner(dir.path() / "rigel", launch.settings.miner_digest);
    ASSERT_TRUE(executable.ok()) << executable.error();
    ASSERT_TRUE(launch_miner(*session, *clock, dir.path(), std::move(*executable), launch).ok());
  }

  // Stable once reached: the miner waits at "go-on" after its second job, so neither the count nor
  // the overheated GPU can change before the test writes that file.
  json hot = cycles_until([](const json& s) { return s["jobNotifications"] == 2 && s["cooling"] == true; });
  EXPECT_EQ(hot["jobNotifications"], 2);
  EXPECT_TRUE(hot["cooling"]);
  // The log and the statistics port become readable independently, so the first figures may come
  // some rounds after the job count.
  hot = cycles_until([](const json& s) { return s["localStats"].is_object(); });
  ASSERT_TRUE(hot["localStats"].is_object()) << hot.dump();
  EXPECT_EQ(hot["localStats"]["hashrate"], 12000000.0);
  EXPECT_TRUE(hot["running"]);

  // "Enable cooling" starts the helper for this very process.
  std::optional<process::ChildIdentity> cooled;
  // The work runs on a thread of its own, as it would in the program, but is joined at once. The
  // captured identity is therefore complete before it is read below.
  auto enabled = cooler_mining(
      *mining, allowed, [](std::function<void()> work) { std::thread(std::move(work)).join(); },
      [&](const process::ChildIdentity& id) {
        cooled = id;
        return Status{};
      });
  ASSERT_TRUE(enabled.ok());
  // The miner's own record of its process id gives a source that does not depend on the session.
  const json started = json::parse(testing::read_text(dir.path() / "fake-miner-started.json"));
  ASSERT_TRUE(cooled.has_value());
  EXPECT_EQ(cooled->pid, started["pid"].get<std::uint32_t>());
  // Looks the process up again and compares the whole identity, not only the number.
  EXPECT_EQ(cooled, process::child_identity(static_cast<pid_t>(cooled->pid)));

  // The content does not matter; the miner waits for a file of this name to appear.
  testing::write_text(dir.path() / "go-on", "");
  // "Cooled down" stands before the third job in the log, so once the count is 3 that line has
  // been read too and cooling can be checked without a further wait.
  json cool = cycles_until([](const json& s) { return s["jobNotifications"] == 3; });
  EXPECT_EQ(cool["jobNotifications"], 3);
  EXPECT_FALSE(cool["cooling"]) << "GPU#1 cooled down";
  EXPECT_EQ(cool["localStats"]["hashrate"], 12000000.0);

  {
    auto session = mining->session.lock();
    ASSERT_TRUE(stop_miner(*session, *clock, "Mining stopped.").ok());
  }
  // No cycle runs between the stop and this look, so the page must drop the figures because there
  // is no miner, not because a later cycle cleared them.
  json stopped = status();
  EXPECT_TRUE(stopped["localStats"].is_null()) << "no figures without a miner";
  EXPECT_FALSE(stopped["cooling"]);
  EXPECT_FALSE(stopped["running"]);
}

}  // namespace
}  // namespace corvane::mining
