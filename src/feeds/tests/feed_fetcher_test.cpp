#include "pulse_gate/testing/signed_out_gate.hpp"
#include "feeds/feed_fetcher.hpp"
#include "pulse/feed_session.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "net/testing/scripted_http_server.hpp"
#include "net/testing/test_ca.hpp"
#include "feeds/feed_cache.hpp"
#include "core/testing/manual_clock.hpp"
#include "core/testing/temp_dir.hpp"

using namespace corvane;
using namespace corvane::feeds;
using corvane::net::testing_http::ScriptedHttpServer;
using corvane::net::testing_http::ScriptedReply;

namespace {
FeedSettings local_feeds(const ScriptedHttpServer& server) {
  FeedSettings f;
  f.swpc_base = f.hek_base = f.helioviewer_events_base = f.donki_base = server.url("");
  while (!f.swpc_base.empty() && f.swpc_base.back() == '/') f.swpc_base.pop_back();
  f.hek_base = f.helioviewer_events_base = f.donki_base = f.swpc_base;
  f.total_timeout = std::chrono::milliseconds(2000);
  return f;
}
}  // namespace

TEST(FeedFetcher, SendsOwnHeadersAndLeavesCompressionToTheEngine) {
  ScriptedHttpServer server;
  server.on("/products/alerts.json", [] { auto r = ScriptedReply::text("not-really-gzip"); r.headers = {{"Content-Encoding", "gzip"}, {"ETag", "\"x\""}}; return r; }());
  auto feeds = local_feeds(server);
  auto fetch = make_http_fetcher(HttpSettings{}, feeds);
  auto a = fetch(feeds.swpc_base + "/products/alerts.json", {{"Accept-Encoding", "gzip"}, {"If-None-Match", "\"w\""}});
  ASSERT_TRUE(a.answered);
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "not-really-gzip");  // passed through untouched
  auto req = server.requests().at(0);
  EXPECT_EQ(req.header("User-Agent"), "CorvaneDesktop/0.6 SolarSpace (public educational viewer)");
  EXPECT_EQ(req.header("Accept-Encoding"), "gzip");
  EXPECT_EQ(req.header("If-None-Match"), "\"w\"");
}

TEST(FeedFetcher, BodyCapEarlyCloseAndNoServer) {
  ScriptedHttpServer server;
  server.on("/exact", ScriptedReply::json(std::string(5'000'000, ' ')));
  server.on("/over", ScriptedReply::json(std::string(5'000'001, ' ')));
  ScriptedReply cut = ScriptedReply::json(std::string(1000, ' '));
  cut.close_after = 10;
  server.on("/cut", cut);
  auto feeds = local_feeds(server);
  auto fetch = make_http_fetcher(HttpSettings{}, feeds);
  auto exact = fetch(feeds.swpc_base + "/exact", {});
  EXPECT_EQ(exact.body_state, FetchAnswer::Body::Complete);
  EXPECT_EQ(exact.body.size(), 5'000'000u);
  auto over = fetch(feeds.swpc_base + "/over", {});
  EXPECT_TRUE(over.answered);
  EXPECT_EQ(over.status, 200);
  EXPECT_EQ(over.body_state, FetchAnswer::Body::TooLarge);
  // A large error page still reports its status.
  server.on("/big404", ScriptedReply::json(std::string(5'000'001, ' '), 404));
  EXPECT_EQ(fetch(feeds.swpc_base + "/big404", {}).status, 404);
  auto c = fetch(feeds.swpc_base + "/cut", {});
  EXPECT_TRUE(c.answered);
  EXPECT_EQ(c.body_state, FetchAnswer::Body::ReadError);

  FeedSettings dead = feeds;
  dead.swpc_base = "http://127.0.0.1:1";
  EXPECT_FALSE(make_http_fetcher(HttpSettings{}, dead)(dead.swpc_base + "/x", {}).answered);
}

TEST(FeedFetcher, EngineOverHttpsStoresTheNormalisedFeed) {
  net::testing_http::TestCa ca;
  auto cert = ca.issue({"services.swpc.noaa.gov"});
  ScriptedHttpServer server(ScriptedHttpServer::Tls{cert.cert_file, cert.key_file});
  server.on("/products/alerts.json", [] { auto r = ScriptedReply::json(R"([{"k":1}])"); r.headers.emplace_back("ETag", "\"a1\""); return r; }());
  HttpSettings http;
  http.ca_file = ca.ca_file().string();
  http.connect_to = {server.connect_to("services.swpc.noaa.gov")};
  FeedSettings feeds;

  corvane::testing::TempDir temp("corvane-feed-e2e");
  const std::filesystem::path& dir = temp.path();
  ManualClock clock(1'718'000'000);
  pulse_gate::testing::SignedOutGate gate;
  auto solar = make_shared_state({});
  {
    auto s = solar->fields.lock();
    s->pulse_visible = true;
    s->active_until = UINT64_MAX;
    for (auto& r : feeds.table())
      if (r.key != "alerts") s->feeds[r.key].next = UINT64_MAX;
  }
  FeedEngineParts p;
  p.settings = feeds;
  p.clock = &clock;
  p.solar = solar;
  p.session = pulse::feed_session_of(std::make_shared<pulse::State>(), p.settings);
  p.gate = &gate;
  p.fetch = make_http_fetcher(http, feeds);
  p.normalize = [](const std::string&, const JsonNode& doc, std::uint64_t) -> Result<json> { return to_json(doc); };
  p.cache_file = dir / "solar-cache-v2.json";
  p.random64 = [] { return std::uint64_t{7}; };
  FeedEngine engine(std::move(p));
  engine.cycle();
  {
    auto s = solar->fields.lock();
    const Feed& f = s->feeds.at("alerts");
    EXPECT_EQ(f.error, std::nullopt) << *f.error;
    EXPECT_EQ(f.data, json::parse(R"([{"k":1}])"));
    EXPECT_EQ(f.etag, "\"a1\"");
    EXPECT_EQ(f.next, 1'718'000'000u + 300 + 7);
    EXPECT_FALSE(s->access_granted);
  }
  auto loaded = load_feed_cache(dir / "solar-cache-v2.json", 0, [] { return std::uint64_t{0}; });
  EXPECT_EQ(loaded.at("alerts").data, json::parse(R"([{"k":1}])"));
}
