// The tool chain on the engine folder the build makes in the libexec folder,
// checked against the manifest built into the program, on synthetic SDO
// triples: both planted holes become rows, and a day later they keep their ids.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/testing/manual_clock.hpp"
#include "core/testing/temp_dir.hpp"
#include "coronal_local/detector_chain.hpp"

namespace corvane::main {
extern const std::string_view kDetectorManifest;
}

namespace corvane::main {
using namespace corvane::coronal_local;
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::int64_t kAiaTime = 1'714'564'805;  // 2024-05-01T12:00:05Z

void run_program(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << args[0] << " failed";
}

void write_triple(const fs::path& folder, std::int64_t t, double days) {
  run_program({SYNTHETIC_TRIPLE, folder.string(), std::to_string(t), "1024", std::to_string(days)});
}

const json* near(const json& rows, double lon, double lat) {
  for (const auto& row : rows) {
    if (std::hypot(row["longitude"].get<double>() - lon, row["latitude"].get<double>() - lat) < 3) return &row;
  }
  return nullptr;
}

TEST(DetectionRound, TheBuiltToolsFindBothHolesAndTrackThemADayLater) {
  testing::TempDir dir("corvane-round");
  process::Launcher launcher{ProcessSettings{}};
  SystemClock polling;
  ManualClock clock(kAiaTime + 600);
  DetectorRuntime runtime{launcher, polling, main::kDetectorManifest, 60'000ms, 50ms};
  const json none = json::array();

  write_triple(dir.path(), kAiaTime, 0);
  ChainInput first{dir.path(), ENGINE_DIR, dir / "193.fits", dir / "211.fits", dir / "hmi.fits", none, clock};
  auto rows = run_detector_chain(runtime, first);
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_EQ(rows->size(), 2u) << rows->dump();
  const json* a = near(*rows, -20, 25);
  const json* b = near(*rows, 30, -15);
  ASSERT_TRUE(a && b) << rows->dump();
  EXPECT_EQ((*a)["confidence"], "Magnetically supported");
  EXPECT_EQ((*a)["polarity"], "Negative");
  EXPECT_EQ((*b)["polarity"], "Positive");
  EXPECT_TRUE((*a)["areaChangePercent"].is_null());

  // Nearly a day later the caps have turned with the Sun and grown by a tenth.
  const std::int64_t later = kAiaTime + 86'000;
  const double days = 86'000.0 / 86'400;
  write_triple(dir.path(), later, days);
  clock.set_unix(later + 600);
  const json previous = *rows;
  ChainInput second{dir.path(), ENGINE_DIR, dir / "193.fits", dir / "211.fits", dir / "hmi.fits", previous, clock};
  auto tracked = run_detector_chain(runtime, second);
  ASSERT_TRUE(tracked) << tracked.error();
  ASSERT_EQ(tracked->size(), 2u) << tracked->dump();
  for (const json* earlier : {a, b}) {
    const json* now = nullptr;
    for (const auto& row : *tracked) {
      if (row["id"] == (*earlier)["id"]) now = &row;
    }
    ASSERT_TRUE(now) << (*earlier)["id"] << " lost in " << tracked->dump();
    EXPECT_EQ((*now)["firstObserved"], kAiaTime);
    EXPECT_EQ((*now)["t"], later);
    // Radius 1.1 times: about 21 % more area.
    EXPECT_NEAR((*now)["areaChangePercent"].get<double>(), 21, 8) << (*now)["id"];
  }
}

// A distribution strips what it packages once more (dh_strip, rpm's strip
// steps); the manifest built into the program must still describe the tools.
class StrippedByAPackager : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(StrippedByAPackager, ARoundStillPassesTheDetectorCheck) {
  testing::TempDir dir("corvane-stripped");
  const fs::path engine = dir / "coronal-engine";
  fs::copy(ENGINE_DIR, engine);
  for (const char* tool : {"classification", "holemask", "holetrace"}) {
    std::vector<std::string> args{STRIP_TOOL};
    args.insert(args.end(), GetParam().begin(), GetParam().end());
    args.push_back((engine / tool).string());
    run_program(args);
  }
  process::Launcher launcher{ProcessSettings{}};
  SystemClock polling;
  ManualClock clock(kAiaTime + 600);
  DetectorRuntime runtime{launcher, polling, main::kDetectorManifest, 60'000ms, 50ms};
  write_triple(dir.path(), kAiaTime, 0);
  ChainInput input{dir.path(), engine, dir / "193.fits", dir / "211.fits", dir / "hmi.fits", json::array(), clock};
  auto rows = run_detector_chain(runtime, input);
  ASSERT_TRUE(rows) << rows.error();
  EXPECT_EQ(rows->size(), 2u) << rows->dump();
}

INSTANTIATE_TEST_SUITE_P(
    StripSteps, StrippedByAPackager,
    ::testing::Values(
        // dh_strip on an executable
        std::vector<std::string>{"--remove-section=.comment", "--remove-section=.note"},
        // dh_strip on a shared object, rpm's brp-strip then brp-strip-comment-note
        std::vector<std::string>{"--remove-section=.comment", "--remove-section=.note", "--strip-unneeded"},
        std::vector<std::string>{"--strip-debug", "--remove-section=.comment", "--remove-section=.note"},
        // a plain full strip
        std::vector<std::string>{"--strip-all"}));

}  // namespace
}  // namespace corvane::main
