#include "pulse/testing/signed_out_gate.hpp"
#include "solar/feed_service.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "net/testing/scripted_http_server.hpp"
#include "solar/feed_cache.hpp"

namespace fs = std::filesystem;
using namespace corvane;
using namespace corvane::solar;
using corvane::testing_http::ScriptedHttpServer;
using corvane::testing_http::ScriptedReply;

// The real thread with the real normaliser: linking both into one program
// must work, and a few fast ticks leave a cache that reads back.
TEST(FeedService, RealThreadOnAFastTickWritesAValidCache) {
  ScriptedHttpServer server;
  server.on("/products/alerts.json", ScriptedReply::json("[]"));
  char tmpl[] = "/tmp/corvane-feed-service-XXXXXX";
  const fs::path dir = mkdtemp(tmpl);
  const fs::path file = dir / "solar-cache-v2.json";

  Settings settings;
  std::string base = server.url("");
  while (!base.empty() && base.back() == '/') base.pop_back();
  settings.feeds.swpc_base = settings.feeds.hek_base = settings.feeds.helioviewer_events_base =
      settings.feeds.donki_base = base;
  settings.feeds.tick = std::chrono::milliseconds(10);

  SharedState solar = load_solar_state(file, 0);
  {
    auto s = solar->lock();
    EXPECT_TRUE(s->feeds.empty());
    s->pulse_visible = true;
    s->active_until = UINT64_MAX;
    for (const auto& r : settings.feeds.table())
      if (r.key != "alerts") s->feeds[r.key].next = UINT64_MAX;
  }
  FeedServiceParts parts;
  parts.settings = settings;
  parts.solar = solar;
  parts.pulse = std::make_shared<pulse::State>();
  parts.gate = std::make_shared<pulse::testing::SignedOutGate>();
  parts.cache_file = file;
  start_solar_refresh_task(std::move(parts));

  bool stored = false;
  for (int i = 0; i < 500 && !stored; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto loaded = load_feed_cache(file, 0, [] { return std::uint64_t{0}; });
    auto it = loaded.find("alerts");
    stored = it != loaded.end() && it->second.data == json::array() && !it->second.error;
  }
  // A poisoned state ends the thread at its next tick.
  solar->lock().poison();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(stored);
  EXPECT_EQ(server.request_count(), 1u);
  fs::remove_all(dir);
}
