// launch_miner and the miner's log file over a scripted child.
#include "mining/launch.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "mining/job_monitor.hpp"
#include "mining/testing/fake_child.hpp"
#include "mining/testing/loopback_port.hpp"
#include "mining/testing/temp_dir.hpp"
#include "mining/verified_binary.hpp"
#include "system/process/verified_file.hpp"
#include "core/testing/manual_clock.hpp"

namespace corvane::mining {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Forty-two characters, "0x" and forty hex digits. RefusalsBeforeTheStart changes one digit of it
// to get a wallet that is refused.
const std::string kWallet = "0x0071c7656ec7ab88b098defb751b7401b5f6d897";

// Each test starts from a session that may launch: an identity, fifteen seconds left on it, a
// valid worker name and a scripted child in place of a process. A refusal is then provoked by
// spoiling one of these.
class LaunchTest : public ::testing::Test {
 protected:
  ManualClock clock{1'700'000'000};
  testing::TempDir dir;
  // Declared after the clock because members are built in declaration order and this one reads the
  // clock.
  MiningSession s = new_mining_session(clock.now_steady());
  std::shared_ptr<testing::ChildScript> script = std::make_shared<testing::ChildScript>();
  std::vector<std::string> arguments;
  MinerLaunch launch;

  void SetUp() override {
    s.identity = Identity{};
    s.identity->wallet = kWallet;
    // The manual clock is not moved by these tests, so the identity runs out only where a test
    // sets this value.
    s.identity_expires_at = clock.now_steady() + 15s;
    launch.worker_name = [] { return std::string("cv0123456789ab"); };
    // Stands in for starting a process. It keeps the arguments for comparison, so an empty vector
    // afterwards means that the launch was refused before it got here.
    launch.start = [this](const fs::path&, const std::vector<std::string>& args,
                          process::UniqueFd) -> Result<std::unique_ptr<MinerChild>> {
      arguments = args;
      return std::unique_ptr<MinerChild>(std::make_unique<testing::FakeChild>(script));
    };
  }
  // The launch takes ownership of the executable's descriptor, so each call opens a new one.
  // /dev/null will do, since the fake start ignores it.
  Status run() { return launch_miner(s, clock, dir.path(), process::UniqueFd(::open("/dev/null", O_RDONLY)), launch); }
};

TEST_F(LaunchTest, TheTwentyThreeArguments) {
  ASSERT_TRUE(run());
  // Compared as a whole vector, so a changed order or an extra argument fails as well as a wrong
  // value. The wallet and the worker name are joined by a dot into one user name.
  const std::vector<std::string> expected = {"-a", "kawpow", "--coin", "quai", "-o",
                                             "stratum+ssl://quai.herominers.com:1185", "-u",
                                             kWallet + ".cv0123456789ab", "-p", "x", "--api-bind", "127.0.0.1:48637",
                                             "--no-tui", "--no-colour", "--no-watchdog", "--dag-reset-mclock", "off",
                                             "--fan-control", "t:[72;_][_;_-_]", "--temp-limit", "tc[70-82]",
                                             "--log-file", (dir.path() / "rigel-cv0123456789ab.log").string()};
  EXPECT_EQ(arguments, expected);
  EXPECT_EQ(s.worker, "cv0123456789ab");
  EXPECT_EQ(s.status, "Miner launched; waiting for verified statistics.");
  // For the second launch the session gives up its child and gets a new worker name. The name
  // decides the log's path, and a path that is already taken refuses the launch.
  s.pool = Pool::StratumX;
  s.child.reset();
  launch.worker_name = [] { return std::string("cv0000000000ff"); };
  ASSERT_TRUE(run());
  // Index 5 is the value after "-o", the only argument checked for the other pool.
  EXPECT_EQ(arguments.at(5), "stratum+tcp://quai.stratumx.net:3335");
}

TEST_F(LaunchTest, RefusalsBeforeTheStart) {
  // Expiry at exactly the current moment already counts as expired; the identity must end later
  // than now.
  s.identity_expires_at = clock.now_steady();
  EXPECT_EQ(run().error(), "Wallet authorization expired");
  // A session without an expiry time is treated as expired, not as unlimited.
  s.identity_expires_at.reset();
  EXPECT_EQ(run().error(), "Wallet authorization expired");
  // One second is enough to pass the expiry check, so the refusals that follow come from the
  // names.
  s.identity_expires_at = clock.now_steady() + 1s;
  // A hyphen, 33 characters and an empty name. The worker name ends up in the log's file name and
  // in the pool user name, so it is checked before either is made.
  for (auto worker : {std::string("cv-12"), std::string(33, 'a'), std::string()}) {
    launch.worker_name = [worker] { return worker; };
    EXPECT_EQ(run().error(), "Invalid miner identity") << worker;
  }
  // The valid name is put back so that the wallet is the only fault left.
  launch.worker_name = [] { return std::string("cv0123456789ab"); };
  // substr(5) drops "0x007", so the result begins "0x0081c7" and keeps its 42 characters. The
  // refusal therefore comes from the digit's value, not from the length or the alphabet.
  s.identity->wallet = "0x008" + kWallet.substr(5);
  EXPECT_EQ(run().error(), "Invalid miner identity");
  // The expiry time is still in the future here, so the different message comes from the absent
  // identity alone.
  s.identity.reset();
  EXPECT_EQ(run().error(), "Verified account required") << "the one sentence of a start without an identity";
  EXPECT_TRUE(arguments.empty());
}

// The log must be a file that this launch creates itself. A name already in use stops the launch
// before the start, and the file found there keeps its content.
TEST_F(LaunchTest, AnExistingLogNameRefusesTheLaunch) {
  testing::write_text(dir.path() / "rigel-cv0123456789ab.log", "someone else's");
  EXPECT_EQ(run().error(), "Cannot open temporary job monitor");
  EXPECT_FALSE(s.child);
  EXPECT_TRUE(arguments.empty());
  EXPECT_EQ(testing::read_text(dir.path() / "rigel-cv0123456789ab.log"), "someone else's");
  // A link planted under the name is not followed either.
  fs::remove(dir.path() / "rigel-cv0123456789ab.log");
  // The link's target does not exist. An open that followed the link would create "elsewhere", so
  // its absence afterwards shows that the link was refused and not followed.
  fs::create_symlink(dir.path() / "elsewhere", dir.path() / "rigel-cv0123456789ab.log");
  EXPECT_EQ(run().error(), "Cannot open temporary job monitor");
  EXPECT_FALSE(fs::exists(dir.path() / "elsewhere"));
}

// The log file lives as long as the last shared owner of the monitor, not as long as the miner. A
// statistics cycle that is still reading can thus finish after a stop.
TEST_F(LaunchTest, TheLogGoesWithItsMonitor) {
  ASSERT_TRUE(run());
  const auto log = dir.path() / "rigel-cv0123456789ab.log";
  EXPECT_TRUE(fs::exists(log));
  auto reader = s.job_monitor;  // the statistics thread's share
  // Stopping drops the session's share only; the copy in reader keeps the file in place.
  ASSERT_TRUE(stop_miner(s, clock, "Mining stopped."));
  EXPECT_TRUE(fs::exists(log)) << "a reader still holds the monitor";
  // This was the last share, and releasing it removes the file.
  reader.reset();
  EXPECT_FALSE(fs::exists(log));
}

// The log is created before the start because its path is one of the arguments, so a failed start
// has to take it away again.
TEST_F(LaunchTest, AFailedStartRemovesTheLogAtOnce) {
  launch.start = [](const fs::path&, const std::vector<std::string>&,
                    process::UniqueFd) -> Result<std::unique_ptr<MinerChild>> {
    return fail("Cannot launch verified miner");
  };
  EXPECT_EQ(run().error(), "Cannot launch verified miner");
  EXPECT_FALSE(fs::exists(dir.path() / "rigel-cv0123456789ab.log"));
  // The worker name stays on the session after the failure, while the monitor, whose release
  // removes the log, does not.
  EXPECT_EQ(s.worker, "cv0123456789ab");
  EXPECT_FALSE(s.job_monitor);
}

// The sweep needs both conditions to remove a file: a name of the miner log's shape, and nobody
// holding it open.
TEST(MinerLogSweepTest, StaleLogsGoAndOpenOnesStay) {
  testing::TempDir dir;
  const auto stale = dir.path() / "rigel-cv00000000000a.log";
  const auto open = dir.path() / "rigel-cv00000000000b.log";
  // Shares the prefix and the suffix, but the middle part is not a worker name, so the sweep must
  // leave it.
  const auto other = dir.path() / "rigel-notaworker.log";
  for (const auto& p : {stale, open, other}) testing::write_text(p, "x");
  // A read-only descriptor in this same process is enough for the log to count as in use. It stays
  // open until the sweep has returned.
  int holder = ::open(open.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  // The result is the number of logs removed: of three files, only the stale one.
  EXPECT_EQ(sweep_stale_miner_logs(dir.path()), 1);
  ::close(holder);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(open));
  EXPECT_TRUE(fs::exists(other));
}

}  // namespace
}  // namespace corvane::mining

namespace corvane::mining {
namespace {

// Polls up to 1000 times at 10 ms, about ten seconds, for a file written by another process. On a
// timeout it returns JSON null, which callers tell apart with is_object().
json await_json(const fs::path& path) {
  for (int i = 0; i < 1000; ++i) {
    if (fs::exists(path)) return json::parse(testing::read_text(path));
    std::this_thread::sleep_for(10ms);
  }
  return nullptr;
}

// The real launcher and the fake miner: what the miner is started with.
TEST(RealLaunchTest, TheFakeMinerGetsItsCommandLineFolderAndEnvironment) {
  testing::TempDir dir;
  ManualClock clock{1'700'000'000};
  // The miner is copied into the test's own folder, which is also its working folder, so the files
  // it writes there go away with the test.
  fs::copy_file(FAKE_RIGEL, dir.path() / "rigel");
  MinerLaunch launch;
  use_miner_api_port(launch.settings, testing::free_loopback_port());
  // The digest is taken from the copy itself, so that open_verified_miner accepts the fake miner
  // in place of the real one.
  launch.settings.miner_digest =
      process::sha256_of_descriptor(process::open_for_verification(dir.path() / "rigel")->get()).sha256_hex;
  launch.start = job_miner_starter(std::make_shared<process::Launcher>(ProcessSettings{}));
  MiningSession s = new_mining_session(clock.now_steady());
  s.identity = Identity{};
  s.identity->wallet = kWallet;
  s.identity_expires_at = clock.now_steady() + 15s;

  auto executable = open_verified_miner(dir.path() / "rigel", launch.settings.miner_digest);
  ASSERT_TRUE(executable) << executable.error();
  // The verified descriptor moves into the launch, so what is started is tied to the file that was
  // checked.
  ASSERT_TRUE(launch_miner(s, clock, dir.path(), std::move(*executable), launch));
  json started = await_json(dir.path() / "fake-miner-started.json");
  ASSERT_TRUE(started.is_object()) << "the fake miner refused its arguments or never ran";
  // The expected line is built from the same settings. The log option then goes at the end and the
  // program's path at the front, where argv[0] stands.
  auto expected = miner_arguments(launch.settings, Pool::HeroMiners, kWallet + "." + s.worker);
  const auto log = dir.path() / miner_log_name(s.worker);
  expected.insert(expected.end(), {"--log-file", log.string()});
  expected.insert(expected.begin(), (dir.path() / "rigel").string());
  EXPECT_EQ(started["argv"].get<std::vector<std::string>>(), expected);
  EXPECT_EQ(started["folder"], dir.path().string());
  // Equal process ids mean that the session's child is the miner itself and not a helper standing
  // between them.
  EXPECT_EQ(started["pid"], s.child->identity()->pid);
  // The whole environment is compared: two fixed entries and nothing inherited from the test
  // process.
  EXPECT_EQ(started["environment"], json({"PATH=/usr/bin:/bin", "LANG=C.UTF-8"}));
  EXPECT_TRUE(fs::exists(log));
  ASSERT_TRUE(stop_miner(s, clock, "Mining stopped."));
  EXPECT_FALSE(fs::exists(log)) << "the log goes with its monitor";
}

}  // namespace
}  // namespace corvane::mining
