#include "feeds/feed_service.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "core/testing/temp_dir.hpp"
#include "net/testing/scripted_http_server.hpp"
#include "pulse_gate/testing/signed_out_gate.hpp"
#include "feeds/feed_cache.hpp"
#include "pulse/feed_session.hpp"

namespace fs = std::filesystem;
using namespace corvane;
using namespace corvane::feeds;
using corvane::net::testing_http::ScriptedHttpServer;
using corvane::net::testing_http::ScriptedReply;

namespace {

// A fast-ticking feed thread on the system clock, with only "alerts" due and
// the visible view keeping the gate open.
struct FeedServiceTest : ::testing::Test {
  FeedServiceTest() {
    file = dir / "solar-cache-v2.json";
    server.on("/products/alerts.json", ScriptedReply::json("[]"));
    std::string base = server.url("");
    while (!base.empty() && base.back() == '/') base.pop_back();
    settings.feeds.swpc_base = settings.feeds.hek_base = settings.feeds.helioviewer_events_base =
        settings.feeds.donki_base = base;
    settings.feeds.tick = std::chrono::milliseconds(10);
    solar = load_solar_state(file, 0);
    {
      auto s = solar->fields.lock();
      EXPECT_TRUE(s->feeds.empty());
      s->pulse_visible = true;
      s->active_until = UINT64_MAX;
      for (const auto& r : settings.feeds.table())
        if (r.key != "alerts") s->feeds[r.key].next = UINT64_MAX;
    }
  }

  FeedServiceParts parts() {
    FeedServiceParts p;
    p.settings = settings;
    p.solar = solar;
    p.session = pulse::feed_session_of(std::make_shared<pulse::State>(), p.settings.feeds);
    p.gate = std::make_shared<pulse_gate::testing::SignedOutGate>();
    p.clock = clock;
    p.cache_file = file;
    return p;
  }

  void start(FeedServiceParts p) {
    ASSERT_TRUE(threads.start_built(ThreadPlan{"solar-public-feeds", settings.feeds.tick}, feed_engine_builder(std::move(p)))
                    .ok());
  }
  bool ended() {
    for (int i = 0; i < 2000 && !threads.running().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return threads.running().empty();
  }
  std::vector<std::string> reported() {
    std::lock_guard l(mutex);
    return lines;
  }

  ScriptedHttpServer server;
  corvane::testing::TempDir temp{"corvane-feed-service"};
  fs::path dir = temp.path(), file;
  Settings settings;
  SharedState solar;
  std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
  std::mutex mutex;
  std::vector<std::string> lines;
  ThreadSet threads{clock, [this](const std::string& line) {
                      std::lock_guard l(mutex);
                      lines.push_back(line);
                    }};
};

}  // namespace

// The real thread with the real normaliser: linking both into one program
// must work, and a few fast ticks leave a cache that reads back.
TEST_F(FeedServiceTest, RealThreadOnAFastTickWritesAValidCache) {
  start(parts());
  bool stored = false;
  for (int i = 0; i < 500 && !stored; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto loaded = load_feed_cache(file, 0, [] { return std::uint64_t{0}; });
    auto it = loaded.find("alerts");
    stored = it != loaded.end() && it->second.data == json::array() && !it->second.error;
  }
  // A poisoned state ends the thread at its next tick.
  solar->fields.lock().poison();
  EXPECT_TRUE(ended());
  EXPECT_TRUE(stored);
  EXPECT_EQ(server.request_count(), 1u);
  EXPECT_TRUE(reported().empty()) << "a poisoned state ends the thread without a report";
}

// A client that cannot be built, or a request that throws, ends the feed
// thread with one line on the error stream; the program goes on.
TEST_F(FeedServiceTest, AClientThatCannotBeBuiltEndsTheThreadBeforeAnyFetch) {
  FeedServiceParts p = parts();
  p.make_fetch = []() -> Fetcher { throw std::runtime_error("libcurl could not be initialised"); };
  start(std::move(p));
  EXPECT_TRUE(ended());
  EXPECT_EQ(reported(), std::vector<std::string>{"The thread solar-public-feeds ended: libcurl could not be initialised"});
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(FeedServiceTest, ARequestThatThrowsEndsTheThreadWithOneReport) {
  FeedServiceParts p = parts();
  p.make_fetch = [] {
    return Fetcher([](const std::string&, const std::map<std::string, std::string>&) -> FetchAnswer {
      throw std::bad_alloc();
    });
  };
  start(std::move(p));
  EXPECT_TRUE(ended());
  EXPECT_EQ(reported(), std::vector<std::string>{"The thread solar-public-feeds ended: std::bad_alloc"});
}
