// The helper end to end: a fake pkexec that refuses or runs the helper's test
// variant unprivileged, the fake nvidia-smi over GPUs in a file, and a test
// child as the miner.
#include "gpu_power/elevation.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "core/testing/temp_dir.hpp"
#include "core/strict_json.hpp"
#include "gpu_power/helper_steps.hpp"
#include "gpu_power/testing/sleeping_miner.hpp"
#include "system/process/run_captured.hpp"

namespace corvane::gpu_power {
namespace {

using namespace std::chrono_literals;
using corvane::testing::read_text;
using corvane::testing::TempDir;
using corvane::testing::write_text;
namespace fs = std::filesystem;

const std::string kA = "GPU-aaaaaaaa-0000-0000-0000-000000000001";
const std::string kB = "GPU-bbbbbbbb-0000-0000-0000-000000000002";

struct Rig {
  TempDir dir{"gpu-power"};
  fs::path helper = dir / "corvane-gpu-power";
  fs::path smi = dir / "nvidia-smi";
  fs::path pkexec = dir / "pkexec";
  fs::path outcome = dir / "outcome";

  explicit Rig(std::uint64_t lock_wait_ms = 5000) {
    // A copy, since the variant reads the file beside its own binary.
    fs::copy_file(GPU_POWER_TEST_HELPER, helper);
    fs::permissions(helper, fs::perms::owner_all);
    write_text(helper.string() + ".json",
               json{{"nvidia_smi", smi.string()},
                    {"lock_folder", (dir / "lock").string()},
                    {"lock_wait_ms", lock_wait_ms},
                    {"sample_interval_ms", 50},
                    {"outcome", outcome.string()}}
                   .dump());
    fs::create_symlink(FAKE_POWER_SMI, smi);
    fs::create_symlink(FAKE_PKEXEC, pkexec);
    write_text(smi.string() + ".gpus", kA + " 300.00 300.00 100.00 350.00 60\n" + kB + " 200.00 250.00 100.00 300.00 60\n");
    pkexec_does("run");
  }
  void pkexec_does(const std::string& mode) { write_text(pkexec.string() + ".script", mode + "\n"); }
  HelperLaunch launch() const {
    HelperLaunch l;
    l.pkexec = pkexec.string();
    l.helper = helper;
    l.require_root_helper = false;
    l.environment = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
    return l;
  }
  std::string gpus() const { return read_text(smi.string() + ".gpus"); }
  std::string limit_of(const std::string& uuid) const {
    std::istringstream in(gpus());
    std::string u, limit, rest;
    while (in >> u >> limit && std::getline(in, rest))
      if (u == uuid) return limit;
    return "";
  }
  // Polls in bounded rounds, never against a clock.
  bool eventually(const std::function<bool()>& done) const {
    for (int round = 0; round < 1000; ++round) {
      if (done()) return true;
      std::this_thread::sleep_for(20ms);
    }
    return done();
  }
  std::string outcome_code() const { return fs::exists(outcome) ? read_text(outcome) : ""; }
};

TEST(GpuPowerEndToEnd, LimitsWhileTheMinerRunsAndRestoresWhenItEnds) {
  Rig rig;
  testing::SleepingMiner miner;
  const auto id = miner.identity();
  ASSERT_TRUE(run_gpu_power_script(rig.launch(), id).ok());
  EXPECT_EQ(read_text(rig.pkexec.string() + ".args"),
            fs::canonical(rig.helper).string() + " " + std::to_string(id.pid) + " " + std::to_string(id.start_time) +
                "\n");
  ASSERT_TRUE(rig.eventually([&] { return rig.limit_of(kA) == "261"; })) << rig.gpus();
  EXPECT_EQ(rig.limit_of(kB), "200.00") << "already below 218: only watched";
  EXPECT_EQ(rig.outcome_code(), "") << "runs while the miner runs";

  miner.end();
  ASSERT_TRUE(rig.eventually([&] { return rig.outcome_code() == "0\n"; })) << rig.outcome_code();
  EXPECT_EQ(rig.limit_of(kA), "300") << rig.gpus();
  EXPECT_EQ(rig.limit_of(kB), "200.00");
}

TEST(GpuPowerEndToEnd, AnIdNowNamingAnotherProcessEndsWithOneAndTouchesNothing) {
  Rig rig;
  testing::SleepingMiner miner;
  auto id = miner.identity();
  id.start_time += 1;
  ASSERT_TRUE(run_gpu_power_script(rig.launch(), id).ok()) << "the helper started; its own verdict comes later";
  ASSERT_TRUE(rig.eventually([&] { return !rig.outcome_code().empty(); }));
  EXPECT_EQ(rig.outcome_code(), "1\n");
  EXPECT_FALSE(fs::exists(rig.smi.string() + ".log")) << "nvidia-smi never ran";
}

TEST(GpuPowerEndToEnd, ASecondHelperGivesUpAfterTheLockWaitAndChangesNothing) {
  Rig rig;
  testing::SleepingMiner miner;
  ASSERT_TRUE(run_gpu_power_script(rig.launch(), miner.identity()).ok());
  ASSERT_TRUE(rig.eventually([&] { return rig.limit_of(kA) == "261"; }));

  ASSERT_TRUE(run_gpu_power_script(rig.launch(), miner.identity()).ok());
  ASSERT_TRUE(rig.eventually([&] { return rig.outcome_code() == "2\n"; })) << rig.outcome_code();
  EXPECT_EQ(rig.limit_of(kA), "261");
  EXPECT_EQ(rig.limit_of(kB), "200.00");
  miner.end();
  ASSERT_TRUE(rig.eventually([&] { return rig.outcome_code() == "0\n"; }));
  EXPECT_EQ(rig.limit_of(kA), "300");
}

TEST(GpuPowerElevation, ARefusalOrAnyOtherFailureIsTheSystemsRefusal) {
  Rig rig;
  testing::SleepingMiner miner;
  rig.pkexec_does("refuse");
  auto refused = run_gpu_power_script(rig.launch(), miner.identity());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "The system did not approve GPU power control.");
  EXPECT_FALSE(fs::exists(rig.smi.string() + ".log"));

  // pkexec missing, and a program that exits 0 without the ready line.
  auto missing = rig.launch();
  missing.pkexec = (rig.dir / "no-pkexec").string();
  EXPECT_FALSE(run_gpu_power_script(missing, miner.identity()).ok());
  rig.pkexec_does("run");
  auto silent = rig.launch();
  silent.helper = "/bin/true";
  EXPECT_FALSE(run_gpu_power_script(silent, miner.identity()).ok());
}

TEST(GpuPowerElevation, AHelperTheUserCouldSwapIsNeverElevated) {
  Rig rig;
  testing::SleepingMiner miner;
  auto launch = rig.launch();
  launch.require_root_helper = true;
  // Whoever runs the tests, a helper writable by the group is refused.
  fs::permissions(rig.helper, fs::perms::group_write, fs::perm_options::add);
  auto refused = run_gpu_power_script(launch, miner.identity());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), kNotApproved);
  EXPECT_FALSE(fs::exists(rig.pkexec.string() + ".args")) << "pkexec never ran";
}

TEST(GpuPowerElevation, TrustedHelpersBelongToTheOwnerAndNoOneElseMayWriteThemOrTheirFolder) {
  TempDir dir;
  const uid_t me = ::geteuid();
  const auto folder = dir / "bin";
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  const auto helper = folder / "corvane-gpu-power";
  write_text(helper, "#!/bin/true\n");
  fs::permissions(helper, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  EXPECT_TRUE(helper_is_trusted(helper, me));
  EXPECT_FALSE(helper_is_trusted(helper, me + 1)) << "another owner";
  EXPECT_TRUE(helper_is_trusted("/bin/sh")) << "a root-owned system program";
  if (me != 0) {
    EXPECT_FALSE(helper_is_trusted(helper)) << "not root's";
  }
  fs::permissions(helper, fs::perms::others_write, fs::perm_options::add);
  EXPECT_FALSE(helper_is_trusted(helper, me));
  fs::permissions(helper, fs::perms::others_write, fs::perm_options::remove);
  fs::permissions(folder, fs::perms::group_write, fs::perm_options::add);
  EXPECT_FALSE(helper_is_trusted(helper, me)) << "a folder where the file can be swapped";
  EXPECT_FALSE(helper_is_trusted(folder / "missing", me));
}

TEST(GpuPowerHelper, AnythingButTwoNumbersEndsAtOnceWithoutTheReadyLine) {
  Rig rig;
  auto run = process::run_captured(rig.helper, {"1", "2", "--lock-folder=/tmp"}, {}, {});
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->exit_code, kUsage);
  EXPECT_EQ(run->out, "");
}

}  // namespace
}  // namespace corvane::gpu_power
