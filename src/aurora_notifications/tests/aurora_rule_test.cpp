/*
 * Checks the solar position against known cases and drives the aurora rule with small synthetic
 * grids. Most cases start from a store that already holds an older state, feed it one forecast at
 * a fixed winter time, and look at the notices and at the baseline left behind. A four-country
 * geography keeps the candidates predictable; the last case uses the built-in one. Inputs are
 * chosen so that one condition at a time, such as a new country, a wider oval or a higher level,
 * decides the outcome.
 */
#include "aurora_notifications/aurora_rule.hpp"

#include <gtest/gtest.h>

#include <string>

#include "aurora_notifications/sun_elevation.hpp"
#include "core/base64.hpp"
#include "solar_notifications/tests/notice_checks.hpp"

namespace corvane::aurora_notifications {
namespace {

using notifications::Notice;
using notifications::Store;
using solar_notifications::KpReading;

constexpr std::uint64_t kT = 1'766'275'200;  // 2025-12-21 00:00:00 UTC: northern night
constexpr std::uint64_t kF = kT + 1'800;
constexpr std::uint64_t kNow = kT + 600;

// The inverse of the rule's own row and column arithmetic: cell(65, 10) is 155 * 360 + 10 = 55810.
// The double modulo brings western longitudes into 0..359, so -10 becomes 350.
std::uint32_t cell(int latitude, int longitude) {
  return static_cast<std::uint32_t>((latitude + 90) * 360 + ((longitude % 360) + 360) % 360);
}

struct Grid {
  std::string bytes = std::string(kGridCells, '\0');
  // Does not limit p, so a test can plant an invalid 101. Returning the grid lets calls be
  // chained.
  Grid& set(int latitude, int longitude, unsigned char p) {
    bytes[cell(latitude, longitude)] = static_cast<char>(p);
    return *this;
  }
  std::string text() const { return base64::encode(bytes); }
};

json forecast(const Grid& grid, std::uint64_t t = kT, std::uint64_t f = kF) {
  return json{{"t", t}, {"forecast", f}, {"encoding", "u8-base64-latlon-360x181"}, {"grid", grid.text()}};
}

// Norway and Finland in the northern night, Australia in daylight.
const Geography& test_geography() {
  static const Geography g{
      {"NO", "Norway", {cell(54, 10), cell(55, 10), cell(57, 10), cell(58, 10), cell(60, 10), cell(61, 10), cell(65, 10)}},
      {"FI", "Finland", {cell(62, 25), cell(65, 25)}},
      {"AU", "Australia", {cell(-30, 150)}},
      {"SE", "Sweden", {cell(63, 15)}},
  };
  return g;
}

// The default Kp of 5.0 is level 1, the lowest at which a new country alone raises a notice.
std::vector<Notice> run(Store& store, const json& data, KpReading kp = {true, 5.0}, std::uint64_t now = kNow) {
  return build_aurora_alerts(store, data, kp, now, test_geography());
}

// A store that has seen one quiet forecast, so the next one can notify.
Store primed(const json& old_state = json{{"t", kT - 900}, {"level", 0}, {"north", nullptr}, {"south", nullptr},
                                         {"regions", json::array()}}) {
  Store store;
  // The default state is 900 s older than kT. With an equal or later "t" the rule would return
  // early as already evaluated.
  store.baseline["aurora"] = old_state;
  return store;
}

// The equinox case is local noon as well: 06:00 UTC at 90 E. The tolerance of 0.8 degrees leaves
// room for the approximation.
TEST(SunElevation, KnownPositions) {
  struct Case {
    const char* when;
    std::uint64_t t;
    double latitude, longitude, expected;
  } cases[] = {
      {"June solstice noon on the tropic", 1'750'507'200, 23.44, 0, 89.5},  // 2025-06-21 12:00 UTC
      {"June solstice midnight at the equator", 1'750'464'000, 0, 0, -66.4},
      {"December solstice noon at 60 N", 1'766'318'400, 60, 0, 6.5},  // 2025-12-21 12:00 UTC
      {"March equinox noon at 30 S, 90 E", 1'742'450'400, -30, 90, 59.8},  // 2025-03-20 06:00 UTC
  };
  for (const Case& c : cases)
    EXPECT_NEAR(sun_elevation_degrees(c.t, c.latitude, c.longitude), c.expected, 0.8) << c.when;
}

// Even Kp 9 raises nothing without an earlier state. The edges are the cells nearest the equator,
// 62 rather than 65 and 30 rather than 70; Australia shapes the southern edge but is in daylight,
// so it is not listed.
TEST(AuroraRule, FirstForecastOnlyStoresItsState) {
  Store store;
  Grid grid;
  grid.set(65, 10, 80).set(62, 25, 40).set(-30, 150, 90).set(-70, 0, 30);
  EXPECT_TRUE(run(store, forecast(grid), {true, 9.0}).empty());
  EXPECT_EQ(store.baseline.at("aurora"),
            (json{{"t", kT}, {"level", 3}, {"north", 62.0}, {"south", 30.0}, {"regions", {"NO", "FI"}}}));
  EXPECT_TRUE(store.history.empty());
  EXPECT_FALSE(store.baseline.contains("aurora_last_alert"));
}

// The unmodified grid, with Norway at 80 %, would raise a notice from a primed store at Kp 9, so
// an empty result and an equal store show that the input was refused.
TEST(AuroraRule, MalformedStaleOrOversizedForecastsChangeNothing) {
  Grid grid;
  grid.set(65, 10, 80);
  Grid too_probable = grid;
  too_probable.set(20, 20, 101);
  auto with = [&](const char* key, json value) {
    json d = forecast(grid);
    d[key] = std::move(value);
    return d;
  };
  // Still valid base64, so the decoded size is what fails, by one byte.
  const std::string short_grid = base64::encode(grid.bytes.substr(0, kGridCells - 1));
  // The full grid encodes to 86,880 characters; 3,121 more reach one past the limit.
  const std::string long_text = grid.text() + std::string(90'001 - grid.text().size(), 'A');
  // The time cases each break a single limit by one second and keep the others. In the one with a
  // forecast 1,801 s past, for instance, the observation is 1,900 s old, which is accepted by
  // itself.
  struct Case {
    const char* what;
    json data;
  } cases[] = {
      {"a grid of 65,159 bytes", with("grid", short_grid)},
      {"a byte of 101", forecast(too_probable)},
      {"a grid text of 90,001 characters", with("grid", long_text)},
      {"grid not text", with("grid", 5)},
      {"no padding", with("grid", grid.text() + "=")},
      {"other encoding", with("encoding", "u8-base64-latlon-360x180")},
      {"forecast 7,201 s after the observation", forecast(grid, kT, kT + 7'201)},
      {"observation 3,601 s old", forecast(grid, kNow - 3'601, kNow)},
      {"forecast before the observation", forecast(grid, kT, kT - 1)},
      {"observation more than 60 s ahead", forecast(grid, kNow + 61, kNow + 61)},
      {"forecast more than 1,800 s past", forecast(grid, kNow - 1'900, kNow - 1'801)},
      {"t as text", with("t", std::to_string(kT))},
      {"negative t", with("t", -1)},
      {"fractional forecast", with("forecast", 1.5)},
      {"huge t", with("t", std::numeric_limits<std::uint64_t>::max())},
      {"not an object", json::array()},
  };
  for (const Case& c : cases) {
    Store store = primed();
    const Store before = store;
    EXPECT_TRUE(run(store, c.data, {true, 9.0}).empty()) << c.what;
    EXPECT_EQ(store, before) << c.what;
  }
  // The other side of the limit: exactly 60 s ahead is stored. This store is not primed, so no
  // notice is expected.
  Store store;
  EXPECT_TRUE(run(store, forecast(grid, kNow + 60, kNow + 60)).empty());
  EXPECT_TRUE(store.baseline.contains("aurora")) << "60 s ahead is accepted";
}

// Two new countries at level 2. Norway comes first in the text and supplies the target because 80
// % beats Finland's 40 %.
TEST(AuroraRule, NewRegionWithActivityRaisesOneNotice) {
  Store store = primed();
  // Recent enough to be quoted at the end of the body as G3.
  store.baseline["storm"] = json{{"t", kNow - 100}, {"g", 3}};
  Grid grid;
  grid.set(65, 10, 80).set(62, 25, 40);
  const auto notices = run(store, forecast(grid), {true, 7.0});
  ASSERT_EQ(notices.size(), 1u);
  const Notice& n = notices[0];
  EXPECT_EQ(n.id, "aurora:" + std::to_string(kT) + ":2");
  EXPECT_EQ(n.category, "aurora");
  EXPECT_EQ(n.title, "Very high modeled aurora activity");
  EXPECT_EQ(n.body,
            "NOAA OVATION forecast, not confirmed sightings. Activity label based on estimated Kp 7.0. Potential "
            "nighttime visibility in parts of: Norway, Finland. Model probability \u226530%; Sun below -6\u00b0. "
            "Forecast 2025-12-21 00:30 UTC. Clouds and local conditions are not assessed. NOAA observed storm "
            "level: G3.");
  EXPECT_EQ(n.observed_at, kT);
  EXPECT_EQ(n.delivery, "pending");
  EXPECT_EQ(n.target, (json{{"kind", "aurora"}, {"latitude", 65.0}, {"longitude", 10.0}, {"country", "NO"}}));
  ASSERT_EQ(store.history.size(), 1u);
  EXPECT_EQ(store.history[0], n);
  EXPECT_EQ(store.baseline.at("aurora_last_alert"), kNow);
  // The stored "t" now equals the forecast's, so the second run stops before comparing anything.
  EXPECT_TRUE(run(store, forecast(grid), {true, 7.0}).empty()) << "the same forecast was evaluated already";
}

// The reading carries 7.0 but is marked unknown, so the level is 0. Norway is already listed,
// which leaves the widening from 62 to 55 as the cause of the notice.
TEST(AuroraRule, KpUnknownIsExpandedAndUnavailable) {
  Store store = primed(json{{"t", kT - 900}, {"level", 0}, {"north", 62.0}, {"south", nullptr}, {"regions", {"NO"}}});
  Grid grid;
  grid.set(55, 10, 60);
  const auto notices = run(store, forecast(grid), {false, 7.0});
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].title, "Expanded modeled aurora activity");
  EXPECT_NE(notices[0].body.find("estimated Kp unavailable. "), std::string::npos) << notices[0].body;
  EXPECT_NE(notices[0].body.find("storm level: unavailable."), std::string::npos) << notices[0].body;
  EXPECT_EQ(store.baseline.at("aurora").at("level"), 0);
}

// Values on and just under a threshold, then readings that must fall back to 0 however high they
// look.
TEST(AuroraRule, LevelsFromKp) {
  struct Case {
    KpReading kp;
    unsigned level;
  } cases[] = {{{true, 4.99}, 0}, {{true, 5.0}, 1}, {{true, 7.0}, 2}, {{true, 9.0}, 3},
               {{false, 9.0}, 0}, {{true, std::nan("")}, 0}, {{true, INFINITY}, 0}};
  for (const Case& c : cases) EXPECT_EQ(aurora_level(c.kp), c.level) << c.kp.value;
  EXPECT_STREQ(aurora_level_label(1), "High");
  EXPECT_STREQ(aurora_level_label(3), "Extreme");
}

TEST(AuroraRule, DaylightOnlyCountryIsNoCandidate) {
  // Guards the premise: at 00:30 UTC it is mid-morning at 150 E. If this cell were dark, the
  // checks below would prove nothing.
  ASSERT_GT(sun_elevation_degrees(kF, -30, 150), -6.0);
  Store store;
  Grid grid;
  grid.set(-30, 150, 100).set(65, 10, 30);
  (void)run(store, forecast(grid));
  EXPECT_EQ(store.baseline.at("aurora").at("regions"), json({"NO"}));
  EXPECT_EQ(store.baseline.at("aurora").at("south"), 30.0) << "extents count day cells too";
}

// Cells are set in another order than the geography lists the countries, so the expected NO, FI,
// SE can come only from the data set. Norway has two cells at 50 %, and the one at 54 precedes the
// one at 65 in its list.
TEST(AuroraRule, EqualProbabilitiesKeepDataSetOrder) {
  Store store = primed();
  Grid grid;
  grid.set(63, 15, 50).set(62, 25, 50).set(65, 10, 50).set(54, 10, 50);
  const auto notices = run(store, forecast(grid));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(store.baseline.at("aurora").at("regions"), json({"NO", "FI", "SE"}));
  EXPECT_NE(notices[0].body.find("parts of: Norway, Finland, Sweden."), std::string::npos);
  EXPECT_EQ(notices[0].target.at("latitude"), 54.0) << "an equal cell later in the list does not replace the first";
}

TEST(AuroraRule, ChosenRegionsWithGlobalOff) {
  Grid grid;
  grid.set(65, 10, 80).set(62, 25, 40);
  {
    Store store = primed();
    store.settings.global_aurora = false;
    // Sweden has no probability set and Australia is in daylight. The level also rises from 0 to 3
    // here, yet that does not notify without a chosen candidate.
    store.settings.regions = {"SE", "AU"};
    EXPECT_TRUE(run(store, forecast(grid), {true, 9.0}).empty()) << "no chosen country among the candidates";
    EXPECT_TRUE(store.baseline.contains("aurora"));
  }
  {
    Store store = primed();
    store.settings.global_aurora = false;
    // Norway is more probable but not chosen, so both the text and the target must name Finland.
    store.settings.regions = {"FI"};
    const auto notices = run(store, forecast(grid), {true, 5.0});
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].body.find("parts of: Finland."), std::string::npos);
    EXPECT_EQ(notices[0].target.at("country"), "FI");
  }
  {
    Store store = primed();
    store.settings.aurora = false;
    EXPECT_TRUE(run(store, forecast(grid), {true, 9.0}).empty()) << "aurora off";
    EXPECT_EQ(store.baseline.at("aurora").at("t"), kT) << "the state is kept even so";
  }
}

// Kp 4.0 keeps the level at 0 and Norway is already known, so widening alone decides. 61 to 57
// stops short of 55; 58 to 54 moves only 4 degrees.
TEST(AuroraRule, ExpandedNeedsFiveDegreesAndAnEdgeAtFiftyFive) {
  struct Case {
    double old_north;
    int new_north;
    bool notice;
  } cases[] = {{60, 55, true}, {61, 57, false}, {58, 54, false}, {60.5, 55, true}};
  for (const Case& c : cases) {
    Store store = primed(json{{"t", kT - 900}, {"level", 0}, {"north", c.old_north}, {"south", nullptr},
                              {"regions", {"NO"}}});
    Grid grid;
    // The second cell lies further north and must not affect the edge, which is the lower of the
    // two latitudes.
    grid.set(c.new_north, 10, 60).set(65, 10, 60);
    EXPECT_EQ(run(store, forecast(grid), {true, 4.0}).size(), c.notice ? 1u : 0u)
        << c.old_north << " -> " << c.new_north;
  }
}

// The edge retreats from 60 to 65 and Norway is known, so just the level can trigger: Kp 6.0 is
// level 1 as before, 7.5 is level 2.
TEST(AuroraRule, RisingLevelWithoutNewRegion) {
  const json old{{"t", kT - 900}, {"level", 1}, {"north", 60.0}, {"south", nullptr}, {"regions", {"NO", "FI"}}};
  Grid grid;
  grid.set(65, 10, 80);
  Store same = primed(old);
  EXPECT_TRUE(run(same, forecast(grid), {true, 6.0}).empty()) << "level 1 again, nothing new";
  Store rising = primed(old);
  EXPECT_EQ(run(rising, forecast(grid), {true, 7.5}).size(), 1u);
  Store bad_level = primed(json{{"t", kT - 900}, {"level", "2"}, {"north", 60.0}, {"regions", {"NO"}}});
  EXPECT_EQ(run(bad_level, forecast(grid), {true, 5.0}).size(), 1u) << "a level that is not an integer counts as 0";
}

// The first notice is sent at kNow and stores level 1. One second short of an hour, a new country
// at level 1 stays silent while level 2 gets through; at exactly 3,600 s the new country is
// enough.
TEST(AuroraRule, WithinAnHourOnlyARisingLevelNotifiesAgain) {
  Store store = primed();
  Grid first;
  first.set(65, 10, 80);
  ASSERT_EQ(run(store, forecast(first), {true, 5.0}).size(), 1u);
  Grid second;
  second.set(65, 10, 80).set(62, 25, 50);  // Finland is new
  const std::uint64_t later = kNow + 3'599;
  // Each run gets its own copy, since a run replaces the stored forecast and would change the next
  // comparison.
  Store not_rising = store;
  EXPECT_TRUE(run(not_rising, forecast(second, later - 600, later + 1'200), {true, 5.0}, later).empty());
  Store rising = store;
  EXPECT_EQ(run(rising, forecast(second, later - 600, later + 1'200), {true, 7.0}, later).size(), 1u);
  Store after_an_hour = store;
  const std::uint64_t hour = kNow + 3'600;
  EXPECT_EQ(run(after_an_hour, forecast(second, hour - 600, hour + 1'200), {true, 5.0}, hour).size(), 1u);
}

// The edge moves from 70 to 50 and the level rises from 0 to 1. With global notices on, that
// suffices even though no country is affected, and the target then has no coordinates.
TEST(AuroraRule, GlobalWithNoCandidateNamesNoRegion) {
  Store store = primed(json{{"t", kT - 900}, {"level", 0}, {"north", 70.0}, {"south", nullptr}, {"regions", {"NO"}}});
  Grid grid;
  grid.set(50, 100, 60);  // no country there
  const auto notices = run(store, forecast(grid), {true, 5.0});
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].body.find("parts of: no mapped nighttime land region."), std::string::npos);
  EXPECT_EQ(notices[0].target, (json{{"kind", "aurora"}}));
}

TEST(AuroraRule, BuiltInGeographyFindsNorwayAtNight) {
  Store store = primed();
  Grid grid;
  grid.set(69, 18, 90);  // Tromsø
  // Called directly instead of through run(), so the default argument loads the built-in
  // geography; a data set that fails to parse would abort here.
  const auto notices = build_aurora_alerts(store, forecast(grid), {true, 5.0}, kNow);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].target.at("country"), "NO");
}

}  // namespace
}  // namespace corvane::aurora_notifications
