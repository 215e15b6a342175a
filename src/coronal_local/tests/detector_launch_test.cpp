/*
 * Checks the start of a single tool: what is verified before it runs, how long it may run and what
 * is verified after it ends. Engine builds a folder that passes all checks, and each test spoils
 * one thing or gives the fake tool a plan before calling run(). Time limits are tested with
 * HoldingClock, which lets a minute of monotonic time pass in a moment and then stands still.
 * Where a tool must not have run, the test looks for the file it would have written.
 */
#include "coronal_local/detector_launch.hpp"

#include <fcntl.h>
#include <signal.h>

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "core/strict_json.hpp"
#include "core/testing/temp_dir.hpp"
#include "system/process/verified_file.hpp"
#include "system/process/proc_stat.hpp"

namespace corvane::coronal_local {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string digest_of(const fs::path& path) {
  auto fd = process::open_for_verification(path);
  return process::sha256_of_descriptor(fd->get()).sha256_hex;
}

// A killed process stays in /proc as a zombie, state Z in field 3, until its parent reaps it, so
// that state counts as gone too.
bool process_gone(pid_t pid) {
  auto stat = process::ProcStat::read(pid);
  return !stat || stat->field(3) == "Z";
}

template <class F>
bool eventually(F condition) {
  // Waits for up to 500 x 10 ms, about five seconds, and returns as soon as the condition holds.
  for (int i = 0; i < 500; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(10ms);
  }
  // One more look, since the condition may have come true during the last sleep.
  return condition();
}

// An engine folder with the fake detector as "classification" and "holemask",
// a configuration, and the manifest of both.
struct Engine {
  testing::TempDir dir{"corvane-engine"};
  process::Launcher launcher{ProcessSettings{}};
  SystemClock clock;
  std::string manifest;

  Engine() {
    // Both tools are the same bytes and so share a digest until a test alters one. Each still
    // reads its own plan, because the fake looks for one under the name it was started by.
    for (auto name : {"classification", "holemask"}) fs::copy_file(FAKE_DETECTOR, dir / name);
    testing::write_text(dir / "regions.config", "global:\ncolor = 1\n");
    manifest = json{{"regions.config", digest_of(dir / "regions.config")},
                    {"classification", digest_of(dir / "classification")},
                    {"holemask", digest_of(dir / "holemask")}}
                   .dump();
  }
  void plan(const std::string& tool, const std::string& lines) { testing::write_text(dir / (tool + ".fake"), lines); }
  // Without a clock of its own a test runs on real time. The tool is polled every 50 ms.
  Status run(const std::string& tool = "classification", std::vector<std::string> args = {"a"}, Clock* with = nullptr,
             std::chrono::milliseconds limit = 60'000ms) {
    DetectorRuntime runtime{launcher, with ? *with : clock, manifest, limit, 50ms};
    return launch_detector(runtime, dir.path(), tool, args);
  }
};

TEST(LaunchDetector, RunsTheCheckedToolInTheEngineFolderWithItsArguments) {
  Engine e;
  e.plan("classification", "args=" + (e.dir / "args.txt").string() + "\n");
  // The blank and the backslash must arrive unchanged inside one argument: no shell splits or
  // unescapes the command line.
  auto run = e.run("classification", {"--output", "/tmp/a b/segmentation.fits", "true", "C:\\x"});
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(testing::read_text(e.dir / "args.txt"), "--output\n/tmp/a b/segmentation.fits\ntrue\nC:\\x\n");
}

struct Refusal {
  const char* name;
  // Applied to a sound Engine just before the launch, so the named error can come only from this
  // change.
  std::function<void(Engine&)> change;
  const char* error;
};

TEST(LaunchDetector, RefusesWhatDoesNotMatchTheManifest) {
  // The inner lambda keeps its own copy of m, as it is called long after with_manifest has
  // returned.
  auto with_manifest = [](json m) { return [m](Engine& e) { e.manifest = m.dump(); }; };
  const std::vector<Refusal> cases = {
      {"manifest an array", with_manifest(json::array()), "Detector integrity manifest invalid"},
      {"manifest not JSON", [](Engine& e) { e.manifest = "{"; }, "Detector integrity manifest invalid"},
      {"configuration missing", [](Engine& e) { fs::remove(e.dir / "regions.config"); }, "Detector configuration missing"},
      {"configuration a folder",
       [](Engine& e) {
         fs::remove(e.dir / "regions.config");
         fs::create_directory(e.dir / "regions.config");
       },
       "Detector configuration missing"},
      {"configuration of 64,001 bytes",
       [](Engine& e) {
         testing::write_text(e.dir / "regions.config", std::string(64'001, '#'));
         auto m = json::parse(e.manifest);
         // The digest is brought up to date, so only the size, one byte more than 64,000, can be
         // the reason for refusal.
         m["regions.config"] = digest_of(e.dir / "regions.config");
         e.manifest = m.dump();
       },
       "Detector configuration integrity failed"},
      {"configuration of another digest", [](Engine& e) { testing::write_text(e.dir / "regions.config", "color = 2\n"); },
       "Detector configuration integrity failed"},
      {"configuration not in the manifest",
       [](Engine& e) {
         auto m = json::parse(e.manifest);
         m.erase("regions.config");
         e.manifest = m.dump();
       },
       "Detector configuration integrity failed"},
      {"executable missing", [](Engine& e) { fs::remove(e.dir / "classification"); }, "Bundled detector missing"},
      {"executable of 8,000,001 bytes",
       [](Engine& e) {
         // Growing the file fills it with zero bytes. The new digest goes into the manifest, which
         // leaves the size as the only fault.
         fs::resize_file(e.dir / "classification", 8'000'001);
         auto m = json::parse(e.manifest);
         m["classification"] = digest_of(e.dir / "classification");
         e.manifest = m.dump();
       },
       "Detector integrity check failed"},
      {"executable of another digest",
       [](Engine& e) { std::ofstream(e.dir / "classification", std::ios::app | std::ios::binary) << "x"; },
       "Detector integrity check failed"},
      {"digest a number",
       [](Engine& e) {
         auto m = json::parse(e.manifest);
         m["classification"] = 1;
         e.manifest = m.dump();
       },
       "Detector integrity check failed"},
      {"another tool's digest",
       [](Engine& e) {
         // Makes holemask differ from classification first; otherwise its digest would be the
         // right one for both and the launch would succeed.
         std::ofstream(e.dir / "holemask", std::ios::app | std::ios::binary) << "x";
         auto m = json::parse(e.manifest);
         m["classification"] = digest_of(e.dir / "holemask");
         e.manifest = m.dump();
       },
       "Detector integrity check failed"},
  };
  for (const auto& c : cases) {
    Engine e;
    // The fake would create "ran" as its first act, so its absence shows that the refusal came
    // before the start.
    e.plan("classification", "args=" + (e.dir / "ran").string() + "\n");
    c.change(e);
    auto run = e.run();
    ASSERT_FALSE(run) << c.name;
    EXPECT_EQ(run.error(), c.error) << c.name;
    EXPECT_FALSE(fs::exists(e.dir / "ran")) << c.name;
  }
}

TEST(LaunchDetector, ATheToolThatFailsNamesItself) {
  Engine e;
  e.plan("holemask", "exit=1\n");
  auto failed = e.run("holemask");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "holemask: processing failed");
  // Death by a signal gives the same sentence as a non-zero exit code; only the tool's name
  // differs.
  e.plan("classification", "signal=" + std::to_string(SIGSEGV) + "\n");
  auto killed = e.run();
  ASSERT_FALSE(killed);
  EXPECT_EQ(killed.error(), "classification: processing failed");
}

// The monotonic clock moves by each poll while ready() holds and until it
// reaches hold_at; otherwise it waits for real, so the tool decides.
class HoldingClock final : public Clock {
 public:
  // By default time may run from the first poll on.
  explicit HoldingClock(std::chrono::milliseconds hold_at, std::function<bool()> ready = [] { return true; })
      : hold_at_(hold_at), ready_(std::move(ready)) {}
  std::int64_t now_unix() const override { return 1'740'000'000; }
  std::int64_t utc_now_seconds() const override { return now_unix(); }
  // Only the simulated time counts, so real delays in starting a tool do not bring the limit
  // nearer.
  SteadyTime now_steady() const override { return SteadyTime{} + elapsed_; }
  void sleep_for(std::chrono::milliseconds d) override {
    // The comparison includes hold_at: with hold_at at 60,000 ms and polls of 1 ms, time stops at
    // exactly 60,000. A step that would go beyond it is not taken in part.
    if (elapsed_ + d <= hold_at_ && ready_()) {
      elapsed_ += d;
    } else {
      // A short real sleep gives the tool time to act without moving the simulated clock.
      std::this_thread::sleep_for(10ms);
    }
  }
  // The stop token is not looked at; the result is true in every case.
  bool sleep_for(std::chrono::milliseconds d, std::stop_token) override {
    sleep_for(d);
    return true;
  }

 private:
  std::chrono::milliseconds hold_at_;
  std::function<bool()> ready_;
  std::chrono::milliseconds elapsed_{0};
};

TEST(LaunchDetector, StopsAToolThatOverrunsTheLimitWithItsDescendants) {
  Engine e;
  const auto pid_file = e.dir / "grandchild.pid";
  // The fake forks and writes the pid before it sleeps. Its 30 s of real time keep it alive until
  // the limit strikes.
  e.plan("classification", "grandchild=" + pid_file.string() + "\nsleep_ms=30000\n");
  // Time runs once the grandchild is there; the first poll beyond 60 s is at 60.05 s.
  HoldingClock clock(24h, [&] { return fs::exists(pid_file) && fs::file_size(pid_file) > 0; });
  auto run = e.run("classification", {"a"}, &clock);
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error(), "Local detector timed out");
  pid_t grandchild = std::stoi(testing::read_text(pid_file));
  // The grandchild sleeps for an hour, so its end within seconds shows that the stop reached it as
  // well. Its death may show a little after the launch returns, hence the wait.
  EXPECT_TRUE(eventually([&] { return process_gone(grandchild); }));
  // If the expectation failed, this keeps the sleeper from outliving the test run.
  if (!process_gone(grandchild)) ::kill(grandchild, SIGKILL);
}

TEST(LaunchDetector, TheLimitItselfStillWaitsAndOneMillisecondMoreStops) {
  {
    Engine e;
    e.plan("classification", "sleep_ms=300\n");
    // Time climbs to 60,000 ms and stays there while the tool finishes its 300 ms, so reaching the
    // limit is not yet overrunning it.
    HoldingClock at_limit(60'000ms);
    DetectorRuntime runtime{e.launcher, at_limit, e.manifest, 60'000ms, 1ms};
    EXPECT_TRUE(launch_detector(runtime, e.dir.path(), "classification", {}));
  }
  {
    Engine e;
    e.plan("classification", "sleep_ms=30000\n");
    // One poll more takes the time to 60,001 ms, past the limit, long before the tool's 30 s are
    // over.
    HoldingClock beyond(60'001ms);
    DetectorRuntime runtime{e.launcher, beyond, e.manifest, 60'000ms, 1ms};
    auto run = launch_detector(runtime, e.dir.path(), "classification", {});
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error(), "Local detector timed out");
  }
}

TEST(LaunchDetector, AConfigurationChangedWhileTheToolRanFailsTheRun) {
  Engine e;
  // The tool itself rewrites the configuration (copy from a prepared file).
  testing::write_text(e.dir / "other.config", "color = 3\n");
  // copy_to=1 names the first argument, which is the path of regions.config. The configuration
  // still matches the manifest at the start and the tool ends with 0, so only a second check after
  // the run can notice the change.
  e.plan("holemask", "copy=" + (e.dir / "other.config").string() + "\ncopy_to=1\n");
  auto run = e.run("holemask", {(e.dir / "regions.config").string()});
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error(), "Detector configuration integrity failed");
}

TEST(DetectorPathArg, RefusesADoubleQuoteAndKeepsABackslash) {
  EXPECT_EQ(*detector_path_arg("/data/a\\b/193.fits"), "/data/a\\b/193.fits");
  auto quoted = detector_path_arg("/data/a\"b/193.fits");
  ASSERT_FALSE(quoted);
  EXPECT_EQ(quoted.error(), "Detector path unavailable");
  // A path that is not valid UTF-8 is refused as well.
  EXPECT_FALSE(detector_path_arg("/data/\xff/193.fits"));
}

}  // namespace
}  // namespace corvane::coronal_local
