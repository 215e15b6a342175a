#include "coronal_local/worker.hpp"

#include <gtest/gtest.h>

#include "core/testing/manual_clock.hpp"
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
    parts.detection_dir = dir.path();
    parts.engine_dir = dir / "engine";
    parts.chain = [this](const ChainInput&) -> Result<json> {
      ++chain_calls;
      return json::array({{{"id", "CV-CH-" + std::to_string(chain_calls)}}});
    };
    parts.fetch = [this](const std::string& url, const std::map<std::string, std::string>&) {
      urls.push_back(url);
      solar::FetchAnswer a;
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
  std::optional<solar::Feed> published() {
    auto s = solar->fields.lock();
    const solar::Feed* f = s->feeds.find("holesLocal");
    return f ? std::optional<solar::Feed>(*f) : std::nullopt;
  }
  void write_cache(const Cache& c) { ASSERT_TRUE(save_coronal_cache(dir.path(), c).ok()); }

  ManualClock clock{kNow};
  solar::SharedState solar = solar::make_shared_state({});
  corvane::testing::TempDir dir{"corvane-coronal"};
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
