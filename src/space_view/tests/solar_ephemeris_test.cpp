/*
 * Runs the solar_ephemeris command end to end against a scripted HTTP server, session gate and
 * clock, and checks the query it sends, the answer it gives and what stays in the cache. A test
 * builds an EphemerisWorld, which shares one State between the command and the test, asks for a
 * body and a day number, and reads back the answer or its error sentence. Server, gate, clock and
 * locks are set up before the call, because the command meets them while it runs.
 */
#include "space_view/solar_ephemeris.hpp"

#include <gtest/gtest.h>

#include "space_view/ephemeris_command.hpp"
#include "space_view/horizons_vectors.hpp"
#include "horizons_table.hpp"
#include "space_view/testing/space_view_fixture.hpp"

using namespace corvane;
using namespace corvane::space_view::ephemeris;
using corvane::pulse_gate::testing::ScriptedGate;
using corvane::net::testing_http::ScriptedReply;

namespace {

json table_reply(const std::string& rows) { return space_view::ephemeris::testing::reply(rows); }
std::string horizons_rows(int n) { return space_view::ephemeris::testing::table(n); }

// The State is kept here as well as managed by app, so a test can count entries or take its locks.
// The default reply has 73 rows: hourly vectors over three days with both ends included, 3 * 24 +
// 1.
struct EphemerisWorld : space_view::testing::SpaceViewWorld {
  std::shared_ptr<State> state = std::make_shared<State>();
  EphemerisWorld() {
    app->manage(state);
    install_solar_ephemeris_command(dispatcher, clock);
    server.on("/api/horizons.api", ScriptedReply::json(table_reply(horizons_rows(73)).dump()));
  }
  commands::Answer ephemeris(const std::string& body, std::int64_t day) {
    return call("solar_ephemeris", json{{"body", body}, {"day", day}});
  }
};

std::string sentence(const commands::Answer& a) { return a.ok() ? "ok" : a.error(); }

}  // namespace

// The window runs from the day before the requested one to two days after it: day 19,675 is
// 2023-11-14, giving 2023-11-13 to 2023-11-16. That leaves a full day of hourly vectors on both
// sides of the requested day for the interpolation.
TEST(SolarEphemeris, TheExactQuery) {
  EphemerisWorld w;
  auto a = w.ephemeris("ceres", 19'675);  // 2023-11-14
  ASSERT_TRUE(a.ok()) << a.error();
  ASSERT_EQ(w.server.request_count(), 1u);
  EXPECT_EQ(w.server.requests()[0].header("Host"), "ssd.jpl.nasa.gov");
  EXPECT_EQ(w.server.requests()[0].target,
            "/api/horizons.api?format=json&COMMAND=1%3B&OBJ_DATA=NO&EPHEM_TYPE=VECTORS&CENTER=500%4010"
            "&REF_PLANE=FRAME&REF_SYSTEM=ICRF&OUT_UNITS=KM-S&TIME_TYPE=UT&VEC_TABLE=2&CSV_FORMAT=YES&STEP_SIZE=1h"
            "&START_TIME=2023-11-13&STOP_TIME=2023-11-16");
  // Uses the command's kind of table through parse_horizons_vectors, so this test pins the answer
  // around the samples, not the correctness of the parsed numbers.
  json expected_samples = *parse_horizons_vectors(table_reply(horizons_rows(73)));
  EXPECT_EQ(a->dump(), json({{"body", "ceres"},
                             {"day", 19'675},
                             {"samples", expected_samples},
                             {"source", "NASA/JPL Horizons"},
                             {"classification", "MODELLED"},
                             {"frame", "ICRF heliocentric"},
                             {"units", "km, km/s, UTC seconds"},
                             {"retrieved", 1'700'000'000},
                             {"interpolation", "Cubic Hermite between hourly vectors; never extrapolated"},
                             {"uncertainty", "Not supplied; interpolation adds approximation"}})
                           .dump());
  // Day numbers before 1970 are negative: day -1 is 1969-12-31, and its window crosses the epoch.
  const std::string before_epoch = horizons_url("https://ssd.jpl.nasa.gov", "136199;", -1).value();
  EXPECT_NE(before_epoch.find("&COMMAND=136199%3B&"), std::string::npos);
  EXPECT_TRUE(before_epoch.ends_with("&START_TIME=1969-12-30&STOP_TIME=1970-01-02")) << before_epoch;
}

TEST(SolarEphemeris, BodiesAndDays) {
  // Day -98,615 is 1700-01-01 and day 84,370 is 2200-12-31, the two ends of the accepted range;
  // their windows may reach beyond it. The range has to be tested before a day is subtracted, or
  // INT64_MIN would overflow. A null start marks a case that must be refused without a request.
  const struct {
    const char* body;
    std::int64_t day;
    const char* sentence;
    const char* start;
  } cases[] = {
      {"io", -98'615, "ok", "START_TIME=1699-12-31&STOP_TIME=1700-01-03"},
      {"eris", 84'370, "ok", "START_TIME=2200-12-30&STOP_TIME=2201-01-02"},
      {"io", -98'616, "Date outside 1700\u20132200", nullptr},
      {"io", 84'371, "Date outside 1700\u20132200", nullptr},
      {"io", INT64_MIN, "Date outside 1700\u20132200", nullptr},
      {"Io", 0, "Unsupported ephemeris body", nullptr},
      {"moon", 0, "Unsupported ephemeris body", nullptr},
  };
  for (const auto& c : cases) {
    EphemerisWorld w;
    EXPECT_EQ(sentence(w.ephemeris(c.body, c.day)), c.sentence) << c.body << " " << c.day;
    if (c.start) {
      ASSERT_EQ(w.server.request_count(), 1u);
      EXPECT_TRUE(w.server.requests()[0].target.ends_with(c.start)) << w.server.requests()[0].target;
    } else {
      EXPECT_EQ(w.server.request_count(), 0u);
    }
  }
  // Moons go by plain number. The others need the trailing semicolon, by which Horizons reads the
  // number as a small body instead of a major one.
  for (auto [body, command] : {std::pair{"io", "501"}, {"europa", "502"}, {"ganymede", "503"}, {"callisto", "504"},
                               {"enceladus", "602"}, {"titan", "606"}, {"triton", "801"}, {"charon", "901"},
                               {"ceres", "1;"}, {"vesta", "4;"}, {"eros", "433;"}, {"haumea", "136108;"},
                               {"makemake", "136472;"}, {"eris", "136199;"}})
    EXPECT_EQ(find_body_command(body).value_or("none"), command);
}

TEST(SolarEphemeris, TransferFailures) {
  auto big = ScriptedReply::json(std::string(250'001, ' '));
  auto limit = ScriptedReply::json(table_reply(horizons_rows(3)).dump());
  // Trailing spaces are legal JSON, so the padding reaches exactly 250,000 bytes, the largest
  // accepted size, without changing what is parsed.
  limit.body.resize(250'000, ' ');
  // This body is over the limit too, so the status has to be judged before the size.
  auto missing = ScriptedReply::text(std::string(300'000, 'x'), 503);
  auto cut = ScriptedReply::json(std::string(1000, ' '));
  cut.close_after = 10;
  // Good JSON under a text type is accepted: this command does not judge the content type.
  auto untyped = ScriptedReply::text(table_reply(horizons_rows(3)).dump());
  const struct {
    ScriptedReply reply;
    const char* sentence;
  } cases[] = {
      {big, "JPL response exceeds limit"},
      {limit, "ok"},
      {missing, "JPL HTTP 503"},
      {cut, "Incomplete JPL response"},
      {ScriptedReply::json("{\"result\":"), "Invalid JPL JSON"},
      {ScriptedReply::json(R"({"error":"No matches found."})"), "JPL could not supply this ephemeris"},
      {untyped, "ok"},
  };
  for (const auto& c : cases) {
    EphemerisWorld w;
    w.server.on("/api/horizons.api", c.reply);
    EXPECT_EQ(sentence(w.ephemeris("vesta", 100)), c.sentence);
    // A failed transfer must leave no entry, since entries do not expire and would keep answering
    // for that key.
    EXPECT_EQ(w.state->cache.lock()->size(), std::string(c.sentence) == "ok" ? 1u : 0u);
  }
}

// Titan is stored first, 30 vesta days follow and callisto makes 32 entries, the full cache.
// Eviction by age would drop titan for the 33rd key; the one that goes is {callisto, 7}, the
// smallest key, although it was stored last.
TEST(SolarEphemeris, CacheNeverExpiresAndEvictsTheSmallestKey) {
  EphemerisWorld w;
  ASSERT_TRUE(w.ephemeris("titan", 5).ok());
  w.clock->advance(std::chrono::hours(24 * 365));
  auto again = w.ephemeris("titan", 5);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ((*again)["retrieved"], 1'700'000'000);
  EXPECT_EQ(w.server.request_count(), 1u);
  for (int day = 0; day < 30; ++day) ASSERT_TRUE(w.ephemeris("vesta", day).ok());
  ASSERT_TRUE(w.ephemeris("callisto", 7).ok());  // stored last, alphabetically first
  ASSERT_EQ(w.state->cache.lock()->size(), 32u);
  ASSERT_TRUE(w.ephemeris("io", 1).ok());  // the 33rd key
  // Taken only after the last command, which needs this lock itself.
  auto cache = w.state->cache.lock();
  EXPECT_EQ(cache->size(), 32u);
  EXPECT_EQ(cache->count({"callisto", 7}), 0u);
  EXPECT_EQ(cache->count({"io", 1}), 1u);
  EXPECT_EQ(cache->count({"titan", 5}), 1u);
}

TEST(SolarEphemeris, SessionAndCallerChecks) {
  {
    EphemerisWorld w;
    w.gate->script({ScriptedGate::signed_in("user-1", json{{"at", 1}}), ScriptedGate::signed_in("user-2")});
    EXPECT_EQ(sentence(w.ephemeris("io", 3)), "Account changed during ephemeris request");
    EXPECT_EQ(w.state->cache.lock()->size(), 0u);
  }
  {
    EphemerisWorld w;
    w.gate->script({ScriptedGate::signed_in("user-1", json{{"at", 1}}), ScriptedGate::signed_in("user-1", json{{"at", 2}})});
    EXPECT_EQ(sentence(w.ephemeris("io", 3)), "ok");
  }
  {
    EphemerisWorld w;
    // A later check that fails passes on its own sentence instead of the account-change one.
    w.gate->script({ScriptedGate::signed_in("user-1"), fail("Sign in to Corvane to open CV Pulse.")});
    EXPECT_EQ(sentence(w.ephemeris("io", 3)), "Sign in to Corvane to open CV Pulse.");
    EXPECT_EQ(w.state->cache.lock()->size(), 0u);
  }
  {
    EphemerisWorld w;
    auto other = std::make_shared<commands::FixedCaller>("pulse", "https://localhost/pulse/index.html");
    EXPECT_EQ(sentence(w.call("solar_ephemeris", json{{"body", "io"}, {"day", 3}}, other)), "Window not authorized");
    EXPECT_EQ(w.server.request_count(), 0u);
    EXPECT_EQ(w.gate->checks(), 0);
  }
  {
    EphemerisWorld w;
    w.state->cache.lock().poison();
    EXPECT_EQ(sentence(w.ephemeris("io", 3)), "Ephemeris cache unavailable");
    EXPECT_EQ(w.server.request_count(), 0u);
  }
  {
    EphemerisWorld w;
    w.app->drop_blocking = true;
    EXPECT_EQ(sentence(w.ephemeris("io", 3)), "Ephemeris task unavailable");
  }
  {
    EphemerisWorld w;
    // The command must answer at once instead of waiting: this guard is released only after the
    // call returns, so a wait would never end.
    auto held = w.state->download.lock();
    EXPECT_EQ(sentence(w.ephemeris("io", 3)), "Ephemeris download busy; retry shortly");
  }
}
