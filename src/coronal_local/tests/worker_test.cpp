#include "coronal_local/worker.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include "core/testing/manual_clock.hpp"
#include "core/testing/processes.hpp"
#include "core/testing/temp_dir.hpp"
#include "synoptic_files.hpp"

namespace corvane::coronal_local {
namespace {

using namespace std::chrono_literals;
using testing::kNow;
using testing::synoptic_body;

// The thread on the fake clock, with a fake network that serves current files.
struct Thread {
  Thread() { std::filesystem::create_directory(dir / "engine"); }

  std::unique_ptr<CoronalWorker> start() {
    WorkerParts parts;
    parts.clock = &clock;
    parts.solar = solar;
    parts.evaluate = [this](const std::string&, const json&, bool, double, std::uint64_t) { ++evaluations; };
    parts.detection_dir = detection;
    parts.engine_dir = dir / "engine";
    parts.chain = [this](const ChainInput&) -> Result<json> {
      ++chain_calls;
      return json::array({{{"id", "CV-CH-" + std::to_string(chain_calls)}}});
    };
    parts.fetch = [this](const std::string& url, const std::map<std::string, std::string>&) {
      urls.push_back(url);
      feeds::FetchAnswer a;
      if (offline) return a;
      a.answered = true;
      a.status = 200;
      const std::string key = url.find("0193") != std::string::npos   ? "193"
                              : url.find("0211") != std::string::npos ? "211"
                                                                      : "hmi";
      a.body = synoptic_body(key, clock.now_unix() - 60);
      return a;
    };
    return std::make_unique<CoronalWorker>(std::move(parts));
  }

  // Ticks 2 s apart, the first at once.
  void ticks(CoronalWorker& w, int n) {
    for (int i = 0; i < n; ++i) {
      if (i > 0) clock.advance(2s);
      EXPECT_EQ(w.cycle(), Cycle::Continue);
    }
  }
  void open_gate() { solar->fields.lock()->access_granted = true; }
  std::optional<feeds::Feed> published() {
    auto s = solar->fields.lock();
    const feeds::Feed* f = s->feeds.find("holesLocal");
    return f ? std::optional<feeds::Feed>(*f) : std::nullopt;
  }
  void write_cache(const Cache& c) { ASSERT_TRUE(save_coronal_cache(dir.path(), c).ok()); }

  ManualClock clock{kNow};
  feeds::SharedState solar = feeds::make_shared_state({});
  corvane::testing::TempDir dir{"corvane-coronal"};
  std::filesystem::path detection = dir.path();
  std::vector<std::string> urls;
  bool offline = false;
  int chain_calls = 0;
  int evaluations = 0;
};

Cache restored(std::uint64_t last_analysis) {
  Cache c;
  c.rows = json::array({{{"id", "CV-CH-OLD"}}});
  c.last_analysis = last_analysis;
  return c;
}

TEST(CoronalWorker, WithTheGateClosedNothingIsFetchedOrPublished) {
  Thread t;
  auto w = t.start();
  t.ticks(*w, 1'000);
  EXPECT_TRUE(t.urls.empty());
  EXPECT_FALSE(t.published());
  // A visible view whose activity ran out keeps it closed too.
  {
    auto s = t.solar->fields.lock();
    s->pulse_visible = true;
    s->active_until = static_cast<std::uint64_t>(kNow);
  }
  t.ticks(*w, 10);
  EXPECT_TRUE(t.urls.empty());
}

TEST(CoronalWorker, RoundsStartAtMostOncePerSpacing) {
  Thread t;
  auto w = t.start();
  t.open_gate();
  t.ticks(*w, 2);
  ASSERT_EQ(t.urls.size(), 3u) << "two ticks 2 s apart start one round";
  EXPECT_EQ(t.urls[0], "https://jsoc1.stanford.edu/data/aia/synoptic/mostrecent/AIAsynoptic0193.fits");
  EXPECT_EQ(t.urls[2], "https://jsoc1.stanford.edu/data/hmi/images/latest/HMI_latest_Mag.fits");
  auto entry = t.published();
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->data, json::array({{{"id", "CV-CH-1"}}}));
  EXPECT_EQ(entry->error, std::nullopt);
  EXPECT_EQ(t.evaluations, 1);
  EXPECT_EQ(load_coronal_cache(t.dir.path(), 1'000'000), w->cache()) << "stored after the round";

  // The round began at T; ticks up to T + 298 start nothing, T + 300 does.
  t.ticks(*w, 149);
  EXPECT_EQ(t.urls.size(), 3u);
  t.clock.advance(2s);
  w->cycle();
  EXPECT_EQ(t.urls.size(), 6u);

  // With the gate closed at the due time, the next round waits for the first open tick.
  t.solar->fields.lock()->access_granted = false;
  t.clock.advance(400s);
  w->cycle();
  EXPECT_EQ(t.urls.size(), 6u);
  t.open_gate();
  t.clock.advance(2s);
  w->cycle();
  EXPECT_EQ(t.urls.size(), 9u);
}

// Another copy of the program in a round holds the folder's lock file, in
// another process or through another open file (a flock through another open
// file conflicts like another process's).
TEST(CoronalWorker, ARoundUnderWayInAnotherCopySkipsThisOne) {
  struct Holder {
    const char* name;
    std::function<std::function<void()>(const std::filesystem::path&)> hold;  // gives the release
  };
  const Holder holders[] = {
      {"another process",
       [](const std::filesystem::path& lock) -> std::function<void()> {
         auto child = std::make_shared<corvane::testing::StoppedLockHolder>(lock);
         EXPECT_TRUE(child->held());
         return [child] { child->release(); };
       }},
      {"another open file",
       [](const std::filesystem::path& lock) -> std::function<void()> {
         int other = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
         EXPECT_GE(other, 0);
         EXPECT_EQ(::flock(other, LOCK_EX), 0);
         return [other] { ::close(other); };
       }},
  };
  for (const Holder& holder : holders) {
    SCOPED_TRACE(holder.name);
    Thread t;
    auto w = t.start();
    t.open_gate();
    auto release = holder.hold(t.dir / "round.lock");
    ::testing::internal::CaptureStderr();
    t.ticks(*w, 1);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(t.urls.empty());
    EXPECT_EQ(t.chain_calls, 0);
    EXPECT_FALSE(t.published());
    EXPECT_FALSE(std::filesystem::exists(t.dir / "cache.json"));
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("round.lock is held by another copy of the program"), std::string::npos) << err;

    release();
    t.clock.advance(300s);
    t.ticks(*w, 1);
    EXPECT_EQ(t.urls.size(), 3u);
    EXPECT_EQ(t.chain_calls, 1);
  }
}

// The folder removed while the program runs is made again by the next round,
// which runs as any other.
TEST(CoronalWorker, ARemovedFolderIsMadeAgainAtTheNextRound) {
  Thread t;
  t.detection = t.dir / "coronal-local-v1";
  std::filesystem::create_directory(t.detection);
  auto w = t.start();
  t.open_gate();
  t.ticks(*w, 1);
  ASSERT_EQ(t.chain_calls, 1);
  std::filesystem::remove_all(t.detection);
  for (int round = 2; round <= 3; ++round) {
    t.clock.advance(300s);
    ::testing::internal::CaptureStderr();
    t.ticks(*w, 1);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("held by another copy"), std::string::npos) << err;
    EXPECT_EQ(t.urls.size(), 3u * static_cast<std::size_t>(round));
    EXPECT_TRUE(std::filesystem::exists(t.detection / "cache.json"));
    EXPECT_EQ(t.published()->error, std::nullopt);
    std::filesystem::remove_all(t.detection);
  }
}

// Runs the body on a thread of its own without the rights that let root pass
// over file modes (capabilities belong to a thread), so a folder's mode
// refuses a write to root as well. False when they cannot be given up.
bool without_file_rights(const std::function<void()>& body) {
  bool dropped = false;
  std::thread([&] {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return;
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) data[cap / 32].effective &= ~(1u << (cap % 32));
    if (::syscall(SYS_capset, &header, data) != 0) return;
    dropped = true;
    body();
  }).join();
  return dropped;
}

// A lock that cannot be taken for another reason than another copy says that
// reason once while it lasts, skips those rounds, and the rounds come back
// once it passes.
TEST(CoronalWorker, AnotherFailureToTakeTheLockIsSaidOnceAndRetried) {
  struct Case {
    const char* name;
    int error;
    std::function<void(const std::filesystem::path&)> break_folder;
    std::function<void(const std::filesystem::path&)> mend_folder;
  };
  const Case cases[] = {
      {"no permission", EACCES,
       [](const std::filesystem::path& d) {
         std::filesystem::remove(d / "round.lock");
         ::chmod(d.c_str(), 0500);
       },
       [](const std::filesystem::path& d) { ::chmod(d.c_str(), 0700); }},
      {"a file in place of the folder", ENOTDIR,
       [](const std::filesystem::path& d) {
         std::filesystem::remove_all(d);
         std::ofstream(d) << "x";
       },
       [](const std::filesystem::path& d) {
         std::filesystem::remove(d);
         std::filesystem::create_directory(d);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Thread t;
    t.detection = t.dir / "coronal-local-v1";
    std::filesystem::create_directory(t.detection);
    auto w = t.start();
    t.open_gate();
    std::string err;
    const bool ran = without_file_rights([&] {
      t.ticks(*w, 1);
      ASSERT_EQ(t.chain_calls, 1);
      c.break_folder(t.detection);
      ::testing::internal::CaptureStderr();
      for (int round = 0; round < 3; ++round) {
        t.clock.advance(300s);
        t.ticks(*w, 1);
      }
      err = ::testing::internal::GetCapturedStderr();
      EXPECT_EQ(t.urls.size(), 3u) << "no round while it fails";
      c.mend_folder(t.detection);
      t.clock.advance(300s);
      t.ticks(*w, 1);
      EXPECT_EQ(t.urls.size(), 6u) << "the round after it passed runs";
    });
    if (!ran && ::geteuid() == 0) GTEST_SKIP() << "cannot give up root's file rights here";
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(std::string("round.lock: ") + std::strerror(c.error)), std::string::npos) << err;
    EXPECT_EQ(err.find("held by another copy"), std::string::npos) << err;
  }
}

// Under the round lock, temporary files that killed writes left beside the
// folder's stored files go; other files stay.
TEST(CoronalWorker, ARoundSweepsTheFoldersStaleTemporaryFiles) {
  Thread t;
  auto w = t.start();
  t.open_gate();
  const std::vector<std::string> stale = {"193.fits.Ab12Cd.tmp", "hmi.fits.x9Y8z7.tmp", "cache.json.q1W2e3.tmp"};
  const std::vector<std::string> kept = {"notes.tmp", "193.fits.long-name.tmp", "result.json"};
  for (const auto& name : stale) std::ofstream(t.dir / name) << "half";
  for (const auto& name : kept) std::ofstream(t.dir / name) << "keep";
  t.ticks(*w, 1);
  for (const auto& name : stale) EXPECT_FALSE(std::filesystem::exists(t.dir / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(std::filesystem::exists(t.dir / name)) << name;
}

TEST(CoronalWorker, AWallClockSetBackDoesNotStopTheRounds) {
  Thread t;
  auto w = t.start();
  t.open_gate();
  w->cycle();
  ASSERT_EQ(t.urls.size(), 3u);
  t.clock.set_unix(kNow - 86'400);
  t.clock.advance(300s);
  w->cycle();
  EXPECT_EQ(t.urls.size(), 6u);
  EXPECT_EQ(t.published()->error, std::nullopt);
  EXPECT_EQ(t.published()->checked, static_cast<std::uint64_t>(kNow - 86'400 + 300)) << "records keep wall time";
}

TEST(CoronalWorker, AFailedRoundRepublishesThePreviousRowsWithItsSentence) {
  Thread t;
  t.write_cache(restored(1'740'000'000));
  auto w = t.start();
  ASSERT_TRUE(t.published()) << "restored rows are published at start";
  EXPECT_EQ(t.published()->data, restored(1).rows);
  t.offline = true;
  t.open_gate();
  w->cycle();
  EXPECT_EQ(t.urls.size(), 1u) << "no later source after the first failure";
  EXPECT_EQ(t.published()->data, restored(1).rows);
  EXPECT_EQ(t.published()->error, "193: source unavailable");
  EXPECT_EQ(t.chain_calls, 0);

  // The next successful round clears the error with its new rows.
  t.offline = false;
  t.clock.advance(300s);
  w->cycle();
  EXPECT_EQ(t.published()->error, std::nullopt);
  EXPECT_EQ(t.published()->data, json::array({{{"id", "CV-CH-1"}}}));
}

TEST(CoronalWorker, RowsWithoutAnAnalysisAreNotPublishedAtStart) {
  Thread t;
  t.write_cache(restored(0));
  auto w = t.start();
  EXPECT_FALSE(t.published());
  EXPECT_EQ(w->cache().rows, restored(0).rows);
}

TEST(CoronalWorker, APoisonedSolarLockSkipsTheTick) {
  Thread t;
  auto w = t.start();
  t.open_gate();
  t.solar->fields.lock().poison();
  t.ticks(*w, 3);
  EXPECT_TRUE(t.urls.empty());
}

}  // namespace
}  // namespace corvane::coronal_local
