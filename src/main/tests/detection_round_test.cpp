// The tool chain on the engine folder the build makes beside the program,
// checked against the manifest built into the program, on synthetic SDO
// triples: both planted holes become rows, and a day later they keep their ids.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/testing/manual_clock.hpp"
#include "core/testing/temp_dir.hpp"
#include "coronal_local/detector_chain.hpp"

namespace corvane::subsystems {
extern const std::string_view kDetectorManifest;
}

namespace corvane::coronal_local {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::int64_t kAiaTime = 1'714'564'805;  // 2024-05-01T12:00:05Z

void write_triple(const fs::path& folder, std::int64_t t, double days) {
  const std::string args[] = {SYNTHETIC_TRIPLE, folder.string(), std::to_string(t), "1024", std::to_string(days)};
  pid_t pid = fork();
  if (pid == 0) {
    execl(args[0].c_str(), args[0].c_str(), args[1].c_str(), args[2].c_str(), args[3].c_str(), args[4].c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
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
  DetectorRuntime runtime{launcher, polling, subsystems::kDetectorManifest, 60'000ms, 50ms};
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

}  // namespace
}  // namespace corvane::coronal_local
