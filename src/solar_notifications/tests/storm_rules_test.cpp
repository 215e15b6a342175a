/*
 * Checks storm_rule, forecast_rule and notify_noaa_warnings against a fixed clock and expected
 * notices spelled out in full. Each evaluation gets a Store, the incoming JSON and the time,
 * returns the notices to announce and leaves its memory in the store: baseline, seen ids and
 * history. That memory decides the next result, so tests that evaluate twice reuse one store, and
 * the order of their calls matters. The first evaluation of a rule stays silent and only fills the
 * store, which is why many tests plant a baseline or an initialised marker beforehand.
 */
#include "solar_notifications/storm_rules.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "solar_notifications/tests/notice_checks.hpp"

namespace corvane::solar_notifications {
namespace {

using notifications::Notice;
using notifications::Store;
using testing::kT;
using testing::pending;

// The evaluation runs 100 s after the observation, at 07:06:40 UTC, so a test can tell the time of
// evaluation from the time of the data.
constexpr std::uint64_t kNow = kT + 100;

// Each case plants an old record, evaluates once and compares notices and store. For "1 to 3",
// level 1 at kT - 300 is followed by level 3 at kT: the notice id joins time and level as
// storm:1740812700:3, Kp 7.333 prints as 7.3, and the record moves on to level 3. The age cases
// sit on the edge of the window: 1,800 s old counts, 1,801 s does not.
TEST(StormRule, ObservedLevelChanges) {
  const json kNoBaseline = nullptr;
  struct Case {
    const char* what;
    // Null and an object without "g" are separate cases, yet both only initialise: without an
    // earlier level there is no change to announce.
    json old;  // null: no "storm" record yet
    json data;
    KpReading kp;
    std::optional<Notice> notice;
    // A silent case can still move the record. After 3 to 2 the baseline must hold 2, or a later
    // rise would be compared with the wrong level.
    json baseline_after;  // null: unchanged
  } cases[] = {
      {"first evaluation only initialises, even during a storm", kNoBaseline, {{"t", kT}, {"g", 3}}, {true, 7.0},
       std::nullopt, {{"g", 3}, {"t", kT}}},
      {"1 to 3 with G3 enabled", {{"t", kT - 300}, {"g", 1}}, {{"t", kT}, {"g", 3}}, {true, 7.333},
       pending("storm:1740812700:3", "storm", "Observed geomagnetic storm \u00b7 G3 Strong",
               "NOAA observed G level: 3. Estimated Kp: 7.3. Observation: 2025-03-01 07:05 UTC.", kT,
               {{"g", 3}, {"kind", "storm"}}),
       {{"g", 3}, {"t", kT}}},
      {"3 to 2 raises nothing", {{"t", kT - 300}, {"g", 3}}, {{"t", kT}, {"g", 2}}, {true, 6.0}, std::nullopt,
       {{"g", 2}, {"t", kT}}},
      {"2 to 0 with storm_end: the end, Kp 9.4 unavailable", {{"t", kT - 300}, {"g", 2}}, {{"t", kT}, {"g", 0}},
       {true, 9.4},
       pending("storm:1740812700:0", "storm", "Geomagnetic storm ended",
               "NOAA observed G level: 0. Estimated Kp: unavailable. Observation: 2025-03-01 07:05 UTC.", kT,
               {{"g", 0}, {"kind", "storm"}}),
       {{"g", 0}, {"t", kT}}},
      {"Kp not known", {{"t", kT - 300}, {"g", 0}}, {{"t", kT}, {"g", 5}}, {false, 4.0},
       pending("storm:1740812700:5", "storm", "Observed geomagnetic storm \u00b7 G5 Extreme",
               "NOAA observed G level: 5. Estimated Kp: unavailable. Observation: 2025-03-01 07:05 UTC.", kT,
               {{"g", 5}, {"kind", "storm"}}),
       {{"g", 5}, {"t", kT}}},
      {"1,801 s old changes nothing", {{"t", kT - 3000}, {"g", 0}}, {{"t", kNow - 1801}, {"g", 3}}, {}, std::nullopt,
       nullptr},
      {"61 s ahead changes nothing", {{"t", kT - 3000}, {"g", 0}}, {{"t", kNow + 61}, {"g", 3}}, {}, std::nullopt,
       nullptr},
      {"1,800 s old still counts", {{"t", kT - 3000}, {"g", 0}}, {{"t", kNow - 1800}, {"g", 1}}, {true, 5.0},
       pending("storm:1740811000:1", "storm", "Observed geomagnetic storm \u00b7 G1 Minor",
               "NOAA observed G level: 1. Estimated Kp: 5.0. Observation: 2025-03-01 06:36 UTC.", kNow - 1800,
               {{"g", 1}, {"kind", "storm"}}),
       {{"g", 1}, {"t", kNow - 1800}}},
      {"an observation already seen", {{"t", kT}, {"g", 0}}, {{"t", kT}, {"g", 3}}, {}, std::nullopt, nullptr},
      {"g above 5", {{"t", kT - 300}, {"g", 0}}, {{"t", kT}, {"g", 6}}, {}, std::nullopt, nullptr},
      {"a float level", {{"t", kT - 300}, {"g", 0}}, {{"t", kT}, {"g", 3.0}}, {}, std::nullopt, nullptr},
      {"an old record without a level only re-initialises", {{"t", kT - 300}}, {{"t", kT}, {"g", 3}}, {},
       std::nullopt, {{"g", 3}, {"t", kT}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Store store;
    if (!c.old.is_null()) store.baseline["storm"] = c.old;
    // Copied after the old record is planted, so a rejected observation is compared with exactly
    // what the rule was given.
    const Store before = store;
    auto notices = storm_rule(store, c.data, c.kp, kNow);
    if (c.notice) {
      // Asserted rather than expected, because the next line reads the first element.
      ASSERT_EQ(notices.size(), 1u);
      EXPECT_EQ(notices[0], *c.notice);
      ASSERT_EQ(store.history.size(), 1u);
      EXPECT_EQ(store.history[0], *c.notice);
      // The id is stamped with the time of evaluation, not with the observation's own time kept in
      // observed_at.
      EXPECT_EQ(store.seen.at(c.notice->id), kNow);
    } else {
      EXPECT_TRUE(notices.empty());
      EXPECT_TRUE(store.history.empty());
    }
    if (c.baseline_after.is_null()) {
      EXPECT_EQ(store, before);
    } else {
      EXPECT_EQ(store.baseline.at("storm"), c.baseline_after);
    }
  }
}

// Every run starts from level 1 in a new store, so a switch turned off in one run cannot affect
// the next.
TEST(StormRule, SettingsGateTheNotice) {
  const json old = {{"t", kT - 300}, {"g", 1}};
  auto run = [&](auto set, json data) {
    Store store;
    store.baseline["storm"] = old;
    set(store.settings);
    return storm_rule(store, data, {}, kNow).size();
  };
  const json g3 = {{"t", kT}, {"g", 3}}, g0 = {{"t", kT}, {"g", 0}};
  // The switches count from zero: index 2 belongs to G3 and index 0 to G1.
  EXPECT_EQ(run([](auto& s) { s.levels[2] = false; }, g3), 0u);
  // The level reached decides, not the level left: going from 1 to 3 with G1 off still announces
  // G3.
  EXPECT_EQ(run([](auto& s) { s.levels[0] = false; }, g3), 1u);
  EXPECT_EQ(run([](auto& s) { s.geomagnetic_storms = false; }, g3), 0u);
  EXPECT_EQ(run([](auto& s) { s.storm_end = false; }, g0), 0u);
  EXPECT_EQ(run([](auto&) {}, g0), 1u);
}

// Of eight rows three are announced, in row order: 5.0 gives G1, 8.7 gives G4 and the integer 9
// gives G5, printed as 9.0. The others fall out for a Kp below 5 or above 9, a time already past
// or too far ahead, or a Kp given as text.
TEST(ForecastRule, PredictedKpToLevels) {
  const std::uint64_t at = kNow + 3'600;  // 2025-03-01 09:06
  Store store;
  store.baseline["forecast_initialized"] = true;
  json rows = json::array({{{"t", at}, {"kp", 4.99}},
                           {{"t", at}, {"kp", 5.0}},
                           {{"t", at + 10'800}, {"kp", 8.7}},
                           {{"t", at + 21'600}, {"kp", 9}},
                           {{"t", at}, {"kp", 9.01}},
                           {{"t", kNow - 1}, {"kp", 7}},
                           {{"t", kNow + 259'300}, {"kp", 7}},
                           {{"t", at}, {"kp", "7"}}});
  auto notices = forecast_rule(store, rows, kNow);
  auto expected = [&](std::uint64_t t, int g, const char* title, const char* kp, const char* valid) {
    // The notice's observed_at is the time of evaluation, since nothing has been observed yet; the
    // hour the forecast is for travels in the target's "t" and in the id.
    return pending("forecast:" + std::to_string(t) + ":" + std::to_string(g), "forecast", title,
                   std::string("NOAA forecast, not an observed storm. Predicted Kp ") + kp + ". Valid at " + valid +
                       " UTC.",
                   kNow, {{"forecast", true}, {"kind", "storm"}, {"t", t}});
  };
  ASSERT_EQ(notices.size(), 3u);
  EXPECT_EQ(notices[0], expected(at, 1, "Forecast \u00b7 G1 Minor", "5.0", "2025-03-01 08:06"));
  EXPECT_EQ(notices[1], expected(at + 10'800, 4, "Forecast \u00b7 G4 Severe", "8.7", "2025-03-01 11:06"));
  EXPECT_EQ(notices[2], expected(at + 21'600, 5, "Forecast \u00b7 G5 Extreme", "9.0", "2025-03-01 14:06"));
  // A second evaluation with the same rows announces nothing again.
  EXPECT_TRUE(forecast_rule(store, rows, kNow + 60).empty());
}

TEST(ForecastRule, FirstEvaluationMarksEveryEligibleRowSeen) {
  Store store;
  const std::uint64_t at = kNow + 3'600;
  json rows = json::array({{{"t", at}, {"kp", 6.3}}, {{"t", at + 3'600}, {"kp", 4.0}}});
  EXPECT_TRUE(forecast_rule(store, rows, kNow).empty());
  EXPECT_EQ(store.baseline.at("forecast_initialized"), true);
  // The whole map is compared, so the row with Kp 4.0 is shown to leave no id behind: it reaches
  // no level.
  EXPECT_EQ(store.seen, (std::map<std::string, std::uint64_t>{{"forecast:" + std::to_string(at) + ":2", kNow}}));
  // Later a new row is announced, and the old one stays quiet.
  rows.push_back({{"t", at + 7'200}, {"kp", 7.0}});
  auto notices = forecast_rule(store, rows, kNow + 60);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].id, "forecast:" + std::to_string(at + 7'200) + ":3");
  // Not an array: nothing, not even the marker.
  Store fresh;
  // A reply of the wrong shape must not use up the silent first evaluation, or the next good reply
  // would announce its whole backlog.
  EXPECT_TRUE(forecast_rule(fresh, json::object(), kNow).empty());
  EXPECT_TRUE(fresh.baseline.empty());
}

// A muted forecast is still marked seen, so switching the setting back on later does not announce
// it belatedly.
TEST(ForecastRule, DisabledLevelOrForecastsAreRecordedNotAnnounced) {
  // The unary plus turns each lambda into a plain function pointer; without it the three would
  // have different types and could not share one braced list.
  for (auto set : {+[](notifications::Settings& s) { s.forecasts = false; },
                   +[](notifications::Settings& s) { s.levels[1] = false; },
                   +[](notifications::Settings& s) { s.geomagnetic_storms = false; }}) {
    Store store;
    store.baseline["forecast_initialized"] = true;
    set(store.settings);
    // A row valid at this very second is still eligible, while the test above drops one from a
    // second earlier. Kp 6.0 is G2, hence index 1 of the levels.
    EXPECT_TRUE(forecast_rule(store, json::array({{{"t", kNow}, {"kp", 6.0}}}), kNow).empty());
    EXPECT_EQ(store.seen.count("forecast:" + std::to_string(kNow) + ":2"), 1u);
  }
}

// Three stages: a silent first evaluation, a second that sees old and new rows together, and a
// separate store with a level switched off.
TEST(WarningRule, WarningsOfTheLastHour) {
  Store store;
  json rows = json::array({{{"id", "K07W"}, {"t", kT}, {"g", 3}, {"message", "WARNING: Geomagnetic K-index of 7"}}});
  EXPECT_TRUE(notify_noaa_warnings(store, rows, kNow).empty()) << "the first evaluation is silent";
  EXPECT_EQ(store.seen.count("warning:K07W:1740812700"), 1u);

  rows.push_back({{"id", "K05W"}, {"t", kT + 30}, {"g", 1}, {"message", "WARNING: K 5"}});
  rows.push_back({{"id", "K06W"}, {"t", kT + 40}, {"g", 2}});                  // no message
  rows.push_back({{"id", "K09W"}, {"t", kNow - 3'601}, {"g", 5}, {"message", "old"}});  // over an hour
  rows.push_back({{"id", "K08W"}, {"t", kNow + 61}, {"g", 4}, {"message", "ahead"}});
  rows.push_back({{"id", "K04W"}, {"t", kT}, {"g", 0}, {"message", "no level"}});
  rows.push_back({{"id", 7}, {"t", kT}, {"g", 2}});
  // Seven rows go in and two come out. K07W was marked seen by the silent evaluation; the other
  // four fail on age, a time ahead, level 0 or an id that is not text.
  auto notices = notify_noaa_warnings(store, rows, kNow);
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0], pending("warning:K05W:1740812730", "warning", "NOAA warning \u00b7 G1 Minor",
                                "Official NOAA warning, not confirmation of an observed storm. Issued 2025-03-01 "
                                "07:05 UTC. WARNING: K 5",
                                kT + 30, {{"kind", "storm"}, {"warning", true}}));
  EXPECT_EQ(notices[1].id, "warning:K06W:1740812740");
  // A missing message does not block the warning; the body then ends in the blank that would have
  // preceded it.
  EXPECT_EQ(notices[1].body,
            "Official NOAA warning, not confirmation of an observed storm. Issued 2025-03-01 07:05 UTC. ");
  EXPECT_EQ(notices[1].title, "NOAA warning \u00b7 G2 Moderate");

  // A disabled level is recorded as passed over.
  Store quiet;
  quiet.baseline["warnings_initialized"] = true;
  quiet.settings.levels[0] = false;
  // The row passed here is K05W at level 1, the one level this store has switched off.
  EXPECT_TRUE(notify_noaa_warnings(quiet, json::array({rows[1]}), kNow).empty());
  EXPECT_EQ(quiet.seen.count("warning:K05W:1740812730"), 1u);
}

}  // namespace
}  // namespace corvane::solar_notifications
