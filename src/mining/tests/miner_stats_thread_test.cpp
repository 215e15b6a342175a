// The statistics cycle over a loopback server, a real log file and a fake
// nvidia-smi, and the bounded run of nvidia-smi.
#include "mining/miner_stats_thread.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "core/testing/manual_clock.hpp"
#include "mining/job_monitor.hpp"
#include "mining/testing/fake_child.hpp"
#include "mining/testing/temp_dir.hpp"
#include "net/testing/scripted_http_server.hpp"
#include "system/process/proc_stat.hpp"

// POSIX leaves this declaration to the program. It stands outside the namespaces so that it names
// the C library's variable.
extern char** environ;

namespace corvane::mining {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using net::testing_http::ScriptedReply;

const std::string kWallet = "0x0071c7656ec7ab88b098defb751b7401b5f6d897";
const std::string kWorker = "cv0123456789ab";

const char* kGpuLine = "NVIDIA GeForce RTX 3080, 61, 97 %, 220.50 W, 320.00 W\n";

// Reaches the scripted program through a link in the test's folder. Its script lies beside the
// link, so tests running side by side do not share one.
class FakeNvidiaSmi {
 public:
  explicit FakeNvidiaSmi(const fs::path& folder) : path_(folder / "nvidia-smi") {
    fs::create_symlink(FAKE_NVIDIA_SMI, path_);
  }
  // The first line is the mode and the rest is the output. The stream is a temporary, closed at
  // the end of the statement, so the script is complete before the program can be run.
  void script(const std::string& mode, const std::string& out = {}) {
    std::ofstream(path_.string() + ".script", std::ios::binary) << mode << "\n" << out;
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A reply the cycle accepts if the session uses the same pool. Giving the other pool's reply is
// how a test gets a refusal.
std::string stat_body(Pool pool) {
  json r = json::parse(R"({"name":"Rigel","version":"1.23.2","algorithm":"kawpow",
    "hashrate":{"kawpow":12000000},"pools":{"kawpow":[{"connection_details":{}}]}})");
  auto& d = r["pools"]["kawpow"][0]["connection_details"];
  d["hostname"] = pool == Pool::HeroMiners ? "quai.herominers.com" : "quai.stratumx.net";
  d["port"] = pool == Pool::HeroMiners ? 1185 : 3335;
  d["username"] = kWallet + "." + kWorker;
  return r.dump();
}

std::string worker_entry(const std::string& address, bool connected = true) {
  json e = {{"address", address}, {"workerName", kWorker}, {"algorithm", "kawpow"}, {"isConnected", connected},
            {"hashrate", 5}, {"sharesValid", 3}};
  return e.dump();
}

// The miner is a scripted child here, while the log, the HTTP server and the nvidia-smi process
// are real. Each test calls cycle() itself and then reads what it left in the telemetry and the
// session.
class MinerStatsTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  net::testing_http::ScriptedHttpServer server;
  FakeNvidiaSmi smi{dir.path()};
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1'700'000'000);
  std::shared_ptr<State> mining = std::make_shared<State>(dir.path(), new_mining_session(clock->now_steady()));
  std::shared_ptr<telemetry::State> tel = std::make_shared<telemetry::State>();
  std::shared_ptr<testing::ChildScript> child = std::make_shared<testing::ChildScript>();
  fs::path log_path = dir.path() / "rigel-cv0123456789ab.log";
  process::UniqueFd writer;
  std::shared_ptr<process::Launcher> launcher = std::make_shared<process::Launcher>(ProcessSettings{});
  MinerStats stats;

  void SetUp() override {
    Settings s;
    s.mining.miner_stat_url = server.url("/stat");
    s.mining.stratumx_api = server.url("");
    s.mining.nvidia_smi = smi.path().string();
    // Short, so that the stalling case ends quickly.
    s.mining.nvidia_smi_timeout = 500ms;
    stats = MinerStats{mining, tel, clock, s, launcher, 0};
    smi.script("ok", kGpuLine);
    server.on("/stat", ScriptedReply::json(stat_body(Pool::HeroMiners)));
  }

  // Puts a running miner into the session without launch_miner. The lock goes when the function
  // returns, so a cycle can follow at once.
  void run_miner(Pool pool = Pool::HeroMiners) {
    auto fd = create_miner_log(log_path);
    ASSERT_TRUE(fd);
    // A second descriptor for the same file, as the miner would have; the first one goes to the
    // monitor.
    writer.reset(::open(log_path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    auto s = mining->session.lock();
    s->identity = Identity{};
    s->identity->wallet = kWallet;
    s->worker = kWorker;
    s->pool = pool;
    s->child = std::make_unique<testing::FakeChild>(child);
    s->job_monitor = std::make_shared<JobMonitor>(log_path, std::move(*fd));
  }
  void log(std::string_view text) { ASSERT_EQ(::write(writer.get(), text.data(), text.size()), (ssize_t)text.size()); }
  // Copies the telemetry under its lock, so the checks work on one consistent state and hold no
  // lock.
  telemetry::Telemetry snapshot() {
    auto t = tel->telemetry.lock();
    return *t;
  }
  std::optional<std::uint64_t> job_notifications() { return mining->session.lock()->job_notifications; }
};

TEST_F(MinerStatsTest, NoMinerStillReadsTheGpus) {
  stats.cycle();
  auto t = snapshot();
  EXPECT_EQ(t.gpu, "NVIDIA GeForce RTX 3080 \xC2\xB7 61 \xC2\xB0" "C \xC2\xB7 97 % \xC2\xB7 220.50 W \xC2\xB7 Power limit: 320.00 W");
  EXPECT_FALSE(t.local_stats);
  EXPECT_FALSE(t.pool_hashrate);
  EXPECT_TRUE(server.requests().empty());  // HeroMiners: no pool request, no miner: no /stat
}

TEST_F(MinerStatsTest, RunningMinerFillsLocalStatsAndJobs) {
  run_miner();
  // One whole job line, one heat line and the beginning of a second job, so the first cycle counts
  // 1.
  log("[t] received a new job 1\n[t] GPU#0: overheated, waiting to cool down\n[t] received a new");
  stats.cycle();
  auto t = snapshot();
  ASSERT_TRUE(t.local_stats);
  EXPECT_EQ(t.local_stats->wallet, kWallet);
  EXPECT_EQ(t.local_stats->worker, kWorker);
  EXPECT_EQ(t.local_stats->sample["hashrate"], 12000000.0);
  // The sample's time comes from the manual clock.
  EXPECT_EQ(t.local_stats->sample["at"], 1'700'000'000);
  EXPECT_EQ(job_notifications(), 1u);
  EXPECT_EQ(mining->session.lock()->job_monitor->log.lock()->overheated, (std::set<std::string>{"0"}));

  // A refused reply empties local_stats; the job count goes on.
  server.on("/stat", ScriptedReply::json(stat_body(Pool::StratumX)));
  // Completes the half line left by the first cycle, which brings the count to 2.
  log(" job 2\n");
  stats.cycle();
  EXPECT_FALSE(snapshot().local_stats);
  EXPECT_EQ(job_notifications(), 2u);
}

TEST_F(MinerStatsTest, ZeroJobsIsAbsentAndAReplacedMonitorIsNotWritten) {
  run_miner();
  stats.cycle();
  EXPECT_EQ(job_notifications(), std::nullopt);
  // The monitor is replaced while the cycle waits for the old one's lock:
  // the old count must not land on the new launch.
  log("[t] received a new job 1\n");
  // With this copy the monitor has two owners, the test and the session. A cycle's own reference
  // makes the third.
  auto old = mining->session.lock()->job_monitor;
  std::thread cycle;
  {
    // Keeps the cycle waiting at the log. The inner block ends before the join, since joining with
    // this lock held would never return.
    auto held = old->log.lock();
    cycle = std::thread([&] { stats.cycle(); });
    // The cycle has taken its own reference once the count is three.
    for (int round = 0; round < 20'000 && old.use_count() < 3; ++round) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(old.use_count(), 3);
    // Getting this lock also shows that the cycle does not hold the session while it waits for the
    // log; otherwise each side would wait for the other.
    auto s = mining->session.lock();
    s->job_monitor = std::make_shared<JobMonitor>(dir.path() / "other.log", process::UniqueFd(::open("/dev/null", O_RDONLY)));
    // A value the cycle could not produce from one job line, so an overwrite would show.
    s->job_notifications = 77;
  }
  cycle.join();
  EXPECT_EQ(job_notifications(), 77u);
  EXPECT_EQ(old->log.lock()->jobs, 1u);  // counted on the old monitor all the same
}

TEST_F(MinerStatsTest, StratumXPoolRequests) {
  run_miner(Pool::StratumX);
  server.on("/stat", ScriptedReply::json(stat_body(Pool::StratumX)));
  // The pool writes the address in capitals here, and it must still match the session's lower-case
  // wallet.
  server.on("/api/pool/workers", ScriptedReply::json("[" + worker_entry("0x0071C7656EC7AB88B098DEFB751B7401B5F6D897") + "]"));
  server.on("/api/pool/stats", ScriptedReply::json(R"({"kawpow":{"hashrate":123456789}})"));
  // The first cycle asks the pool; the next request is due in the seventh.
  stats.cycle();
  auto t = snapshot();
  EXPECT_EQ(t.pool_hashrate, 123456789.0);
  ASSERT_TRUE(t.worker_stats);
  EXPECT_EQ(t.worker_stats->sample["accepted"], 3);
  EXPECT_TRUE(t.local_stats);

  // Not the first of six: the pool is not asked again, and its values stay.
  server.on("/api/pool/stats", ScriptedReply::json("{}"));
  // Cycles two to six. The server would now answer without a hashrate, so an early request would
  // show as a lost value.
  for (int i = 1; i < 6; ++i) stats.cycle();
  EXPECT_EQ(snapshot().pool_hashrate, 123456789.0);

  // Two matches leave the worker figures absent.
  std::string two = "[" + worker_entry(kWallet) + "," + worker_entry(kWallet) + "]";
  server.on("/api/pool/workers", ScriptedReply::json(two));
  // The seventh cycle asks again. Two entries for the same wallet and worker are ambiguous, so
  // neither is used, and the empty statistics reply clears the hashrate.
  stats.cycle();
  EXPECT_FALSE(snapshot().worker_stats);
  EXPECT_FALSE(snapshot().pool_hashrate);

  // A disconnected worker does not match.
  server.on("/api/pool/workers", ScriptedReply::json("[" + worker_entry(kWallet, false) + "]"));
  // Six cycles are sure to include one that asks the pool.
  for (int i = 0; i < 6; ++i) stats.cycle();
  EXPECT_FALSE(snapshot().worker_stats);
}

// The pool's own hashrate depends only on the chosen pool; the worker look-up needs a miner, so
// its path must not be requested.
TEST_F(MinerStatsTest, StratumXWithoutMinerStillFetchesThePoolHashrate) {
  mining->session.lock()->pool = Pool::StratumX;
  server.on("/api/pool/stats", ScriptedReply::json(R"({"kawpow":{"hashrate":1}})"));
  stats.cycle();
  EXPECT_EQ(snapshot().pool_hashrate, 1.0);
  EXPECT_FALSE(snapshot().worker_stats);
  for (const auto& r : server.requests()) EXPECT_NE(r.path, "/api/pool/workers");
}

TEST_F(MinerStatsTest, HeroMinersClearsBothPoolValues) {
  // Values left over from another pool. The session keeps its default pool, for which a cycle must
  // clear both.
  tel->telemetry.lock()->pool_hashrate = 5;
  tel->telemetry.lock()->worker_stats = telemetry::WorkerSample{};
  stats.cycle();
  EXPECT_FALSE(snapshot().pool_hashrate);
  EXPECT_FALSE(snapshot().worker_stats);
}

TEST_F(MinerStatsTest, NvidiaSmiOutcomes) {
  struct Case {
    const char* what;
    std::string mode;
    std::string out;
    // Two kinds of nothing: an empty text means that nvidia-smi ran but listed no usable row, and
    // no value means that the run itself failed.
    std::optional<std::string> gpu;
  };
  // A good row does not rescue a failed run: exit status 1 and too much on stderr both give no
  // value despite kGpuLine. Invalid UTF-8 refuses the whole output, whereas the miner's log
  // replaces such bytes.
  const std::vector<Case> cases = {
      {"five and four parts", "ok", std::string(kGpuLine) + "x, 1, 2, 3\n",
       "NVIDIA GeForce RTX 3080 \xC2\xB7 61 \xC2\xB0" "C \xC2\xB7 97 % \xC2\xB7 220.50 W \xC2\xB7 Power limit: 320.00 W"},
      {"no usable line", "ok", "No devices were found\n", ""},
      {"exit 1", "exit 1", kGpuLine, std::nullopt},
      {"stall", "stall", "", std::nullopt},
      {"2 MiB on stderr", "stderr 2097152", kGpuLine, std::nullopt},
      {"invalid UTF-8", "ok", "a\xFF, 1, 2, 3, 4\n", std::nullopt},
  };
  for (const auto& c : cases) {
    smi.script(c.mode, c.out);
    EXPECT_EQ(query_gpu_text(*launcher, stats.settings.mining, stats.settings.process), c.gpu) << c.what;
  }
  MiningSettings missing = stats.settings.mining;
  // A program that cannot be started ends as a failed run does, with no value.
  missing.nvidia_smi = (dir.path() / "absent").string();
  EXPECT_EQ(query_gpu_text(*launcher, missing, stats.settings.process), std::nullopt);

  // Under the cap on stderr it is read alongside and does not hang.
  smi.script("stderr 1000000", kGpuLine);
  // A million bytes are far more than a pipe usually holds. If stderr were left unread, the
  // program would block on writing and run into the time limit.
  EXPECT_TRUE(query_gpu_text(*launcher, stats.settings.mining, stats.settings.process));
}

// Gone, or a zombie that only waits for someone else's reaping.
bool process_gone(pid_t pid) {
  // Field 3 of the stat record is the process state. A zombie has already ended, so it counts as
  // gone even if nobody has collected it.
  auto stat = process::ProcStat::read(pid);
  return !stat || stat->field(3) == "Z";
}

// The desktop program killed while nvidia-smi hangs, far inside its bound:
// the keeper ends nvidia-smi and the child it set apart from its group
// within the stop grace.
TEST_F(MinerStatsTest, AHangingNvidiaSmiEndsWithTheDesktopProgram) {
  smi.script("stall forked");
  const std::string smi_path = smi.path().string();
  // posix_spawn wants pointers to non-const characters, hence the casts.
  char* argv[] = {const_cast<char*>(GPU_QUERY_PARENT), const_cast<char*>(smi_path.c_str()), nullptr};
  pid_t parent = 0;
  // The query runs in a separate parent program, because the test has to kill that parent and
  // survive.
  ASSERT_EQ(::posix_spawn(&parent, GPU_QUERY_PARENT, nullptr, nullptr, argv, environ), 0);

  pid_t smi_pid = 0, child_pid = 0;
  for (int round = 0; round < 1000 && smi_pid == 0; ++round) {
    // The file may not exist yet, in which case the numbers stay zero and the loop tries again, up
    // to 1000 times at 10 ms.
    std::ifstream(smi_path + ".pids") >> smi_pid >> child_pid;
    if (smi_pid == 0) std::this_thread::sleep_for(10ms);
  }
  ASSERT_GT(smi_pid, 0);
  ASSERT_GT(child_pid, 0);
  // Both must be alive before the kill, or the later checks would pass without showing anything.
  EXPECT_FALSE(process_gone(smi_pid));
  EXPECT_FALSE(process_gone(child_pid));

  ::kill(parent, SIGKILL);
  // Collects the killed parent, so the wait below starts when it has certainly ended.
  ASSERT_EQ(::waitpid(parent, nullptr, 0), parent);
  const auto grace = ProcessSettings{}.stop_wait;
  // Looks every 20 ms and stops early once both are gone; the limit is the default stop wait of
  // the process settings.
  for (auto waited = 0ms; waited < grace && !(process_gone(smi_pid) && process_gone(child_pid)); waited += 20ms)
    std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(process_gone(smi_pid)) << "nvidia-smi outlived the desktop program";
  EXPECT_TRUE(process_gone(child_pid)) << "nvidia-smi's child outlived the desktop program";
  // Leave nothing behind should either have survived.
  if (!process_gone(smi_pid)) ::kill(smi_pid, SIGKILL);
  if (!process_gone(child_pid)) ::kill(child_pid, SIGKILL);
}

}  // namespace
}  // namespace corvane::mining
