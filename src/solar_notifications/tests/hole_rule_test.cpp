/*
 * Checks how coronal_hole_rule compares a list of hole candidates with what earlier lists left in
 * the store. The baseline carries holes_time, the newest observation time accepted so far, and one
 * copy per candidate under "hole:". A list must lie inside the time window and bring a new time; a
 * supported row is then compared with its copy, gives at most one reason, and replaces the copy.
 * The seen map holds back a reason already announced for that candidate within a day. Copies and
 * time move on even when nothing is announced, so each call depends on the ones before it.
 */
#include "solar_notifications/hole_rule.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "solar_notifications/tests/notice_checks.hpp"

namespace corvane::solar_notifications {
namespace {

using notifications::Store;
using testing::kT;
using testing::pending;

// The classification is fixed and the latitude has a default, so cases differ in time, support,
// area and longitude. The rule does not keep points in its copies.
json row(const std::string& id, std::uint64_t t, bool supported, double area, double longitude,
         double latitude = 10.3) {
  return {{"id", id},
          {"t", t},
          {"magneticallySupported", supported},
          {"classification", "inferred"},
          {"area", area},
          {"longitude", longitude},
          {"latitude", latitude},
          {"points", json::array({{1, 2}, {2, 2}, {2, 3}, {1, 2}})}};
}

// A store that already evaluated a list at `previous`, with `earlier` as the
// candidate's last copy.
Store store_after(std::uint64_t previous, const json& earlier) {
  // With holes_time set, the next list is no longer the first and can raise notices. A null
  // earlier leaves the candidate unknown, which makes it a new one.
  Store store;
  store.baseline["holes_time"] = previous;
  if (!earlier.is_null()) store.baseline["hole:" + earlier["id"].get<std::string>()] = earlier;
  return store;
}

TEST(HoleRule, ReasonsInTheirOrder) {
  const std::uint64_t p = kT - 600;
  // Relative growth alone is not enough: 1,500 to 2,000 and 3,000 to 4,000 both add a third, but
  // only the second, with 1,000 more, gives a notice. The meridian reason needs an entry into the
  // band: -15.1 to -14.9 enters, -15.0 is already inside, and 12 to 14 was inside before.
  // Longitude 60 keeps the other cases away from the band.
  struct Case {
    const char* what;
    json earlier;
    json now;
    std::optional<std::string> reason;
  } cases[] = {
      {"no earlier copy", nullptr, row("A", kT, true, 500, 60), "New magnetically supported candidate"},
      {"gained support", row("A", p, false, 500, 60), row("A", kT, true, 500, 60),
       "Candidate gained magnetic support"},
      {"2,000 after 1,500: growth 500", row("A", p, true, 1'500, 60), row("A", kT, true, 2'000, 60), std::nullopt},
      {"4,000 after 3,000", row("A", p, true, 3'000, 60), row("A", kT, true, 4'000, 60),
       "Significant measured boundary-area increase"},
      {"1,400 after 1,000: growth 400", row("A", p, true, 1'000, 60), row("A", kT, true, 1'400, 60), std::nullopt},
      {"-14.9 after -15.1", row("A", p, true, 500, -15.1), row("A", kT, true, 500, -14.9),
       "Coronal-hole candidate near the central meridian"},
      {"-15.0 after -16", row("A", p, true, 500, -16), row("A", kT, true, 500, -15.0),
       "Coronal-hole candidate near the central meridian"},
      {"14 after 12", row("A", p, true, 500, 12), row("A", kT, true, 500, 14), std::nullopt},
      {"growth wins over the meridian", row("A", p, true, 3'000, 20), row("A", kT, true, 4'000, 10),
       "Significant measured boundary-area increase"},
      {"not supported now", nullptr, row("A", kT, false, 500, 60), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Store store = store_after(p, c.earlier);
    auto notices = coronal_hole_rule(store, json::array({c.now}), kT + 100);
    if (!c.reason) {
      EXPECT_TRUE(notices.empty());
      continue;
    }
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].id, "hole:A:1740812700:" + *c.reason);
    EXPECT_EQ(notices[0].title, *c.reason);
    // The notice id carries the observation time but the seen key does not, so the same reason at
    // a later observation meets the same key. Its value is the evaluation time, kT + 100.
    EXPECT_EQ(store.seen.at("hole:A:" + *c.reason), kT + 100);
  }
}

TEST(HoleRule, NoticeText) {
  Store store = store_after(kT - 600, row("CV-CH-1740800000-3", kT - 600, true, 900, -15.1));
  // Moving from -15.1 to -14.94 also enters the meridian band, but the growth from 900 to 4,000.4
  // comes first. The text rounds -14.94 to -14.9 and 4,000.4 to 4000.
  json now = row("CV-CH-1740800000-3", kT, true, 4'000.4, -14.94, 10.3);
  auto notices = coronal_hole_rule(store, json::array({now}), kT + 100);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0],
            pending("hole:CV-CH-1740800000-3:1740812700:Significant measured boundary-area increase", "coronal_holes",
                    "Significant measured boundary-area increase",
                    "CV-CH-1740800000-3 \u00b7 Local Vorstal AIA 193/211 \u00c5 + HMI. Significant measured "
                    "boundary-area increase. Inferred classification, not confirmed open magnetic field. Position "
                    "-14.9\u00b0 / 10.3\u00b0 Stonyhurst; area 4000 Mm\u00b2. Observation 2025-03-01 07:05 UTC. "
                    "Earth-facing position does not establish an Earth impact or arrival time.",
                    kT, {{"id", "CV-CH-1740800000-3"}, {"kind", "hole"}}));
}

TEST(HoleRule, FirstListAndRepeatedListOnlyRecord) {
  Store store;
  const json list = json::array({row("A", kT, true, 500, 60), row("B", kT - 50, true, 500, 60)});
  EXPECT_TRUE(coronal_hole_rule(store, list, kT + 100).empty());
  // The list's time is that of its newest row, kT from A, not kT - 50 from B.
  EXPECT_EQ(store.baseline.at("holes_time"), kT);
  EXPECT_EQ(store.baseline.count("hole:A") + store.baseline.count("hole:B"), 2u);
  // The same holes time again changes nothing at all.
  const Store before = store;
  // C is new and supported, but its time equals holes_time, so it is neither announced nor copied.
  EXPECT_TRUE(coronal_hole_rule(store, json::array({row("C", kT, true, 500, 60)}), kT + 200).empty());
  EXPECT_EQ(store, before);
}

TEST(HoleRule, ListsOutsideTheWindowChangeNothing) {
  // An observation 7,201 s old and one 61 s ahead both fall outside the window. Both are newer
  // than the stored kT - 8'000, so it is the window that stops them and not a repeated time.
  for (std::uint64_t t : {kT - 7'201, kT + 61}) {
    Store store = store_after(kT - 8'000, nullptr);
    const Store before = store;
    EXPECT_TRUE(coronal_hole_rule(store, json::array({row("A", t, true, 500, 60)}), kT).empty());
    EXPECT_EQ(store, before) << t;
  }
  Store store;
  EXPECT_TRUE(coronal_hole_rule(store, json::object(), kT).empty());
  EXPECT_TRUE(store.baseline.empty());
}

TEST(HoleRule, AfterADayItOnlyRefreshes) {
  // A gap of exactly 86,400 s already counts as a day, so the list is treated like a first one: A
  // is recorded but not announced as new.
  Store store = store_after(kT - 86'400, nullptr);
  EXPECT_TRUE(coronal_hole_rule(store, json::array({row("A", kT, true, 500, 60)}), kT).empty());
  EXPECT_EQ(store.baseline.at("holes_time"), kT);
  EXPECT_TRUE(store.baseline.contains("hole:A"));
}

TEST(HoleRule, SwitchedOffStillRefreshesCopiesAndTime) {
  // The candidate gains support and grows from 500 to 5,000 in the same list, so a notice would be
  // due if the switch were on.
  Store store = store_after(kT - 600, row("A", kT - 600, false, 500, 60));
  store.settings.coronal_holes = false;
  EXPECT_TRUE(coronal_hole_rule(store, json::array({row("A", kT, true, 5'000, 60)}), kT).empty());
  EXPECT_EQ(store.baseline.at("holes_time"), kT);
  EXPECT_EQ(store.baseline.at("hole:A")["magneticallySupported"], true);
  // Switched on later, the old change is not announced.
  store.settings.coronal_holes = true;
  // The copy refreshed while switched off already holds the support and the 5,000, so this list
  // shows no change. A stale copy would announce the support now.
  EXPECT_TRUE(coronal_hole_rule(store, json::array({row("A", kT + 300, true, 5'000, 60)}), kT + 300).empty());
}

TEST(HoleRule, EachReasonOncePerDay) {
  std::uint64_t t = kT;
  Store store = store_after(t - 600, row("A", t - 600, true, 3'000, 60));
  // Evaluates a list at its own observation time, so holes_time advances with each step, and
  // returns the number of notices.
  auto step = [&](double area, std::uint64_t at) {
    t = at;
    return coronal_hole_rule(store, json::array({row("A", t, true, area, 60)}), t).size();
  };
  EXPECT_EQ(step(4'000, kT), 1u);
  // Shrinking gives no notice but refreshes the copy, so the next 4,000 is again a growth of 1,000
  // and only the day limit holds it back.
  EXPECT_EQ(step(3'000, kT + 600), 0u);
  EXPECT_EQ(step(4'000, kT + 1'200), 0u) << "grown again within the day";
  // This list comes 83,800 s after the last one. A gap of a full day would make the rule only
  // refresh, and the limit would go untested.
  EXPECT_EQ(step(3'000, kT + 85'000), 0u);
  EXPECT_EQ(step(4'000, kT + 86'399), 0u);
  EXPECT_EQ(step(3'000, kT + 86'400), 0u);
  // The growths held back in between did not renew the time in seen: counted from kT + 86'399, the
  // day would not be over.
  EXPECT_EQ(step(4'000, kT + 87'000), 1u) << "a day after the first";
}

TEST(HoleRule, CopiesHoldOnlyWhatTheRuleReadsAndExpireAfterSevenDays) {
  Store store = store_after(kT - 600, nullptr);
  // 604,800 s is seven days: a copy of exactly that age goes, one a second younger stays. A copy
  // without t goes too. holesX lacks the "hole:" prefix, so it is no copy and stays.
  store.baseline["hole:old"] = row("old", kT - 604'800, true, 1, 1);
  store.baseline["hole:young"] = row("young", kT - 604'799, true, 1, 1);
  store.baseline["hole:timeless"] = json{{"area", 3}};
  store.baseline["holesX"] = 1;
  json full = row("A", kT, true, 500, 60);
  full["carringtonLongitude"] = 120.5;
  full["confidenceNote"] = "long text";
  (void)coronal_hole_rule(store, json::array({full, json{{"id", 5}, {"t", kT}}}), kT);
  // The id is in the key and not in the copy. points and the two added texts and numbers are
  // dropped, and the second row, whose id is a number, does not keep A from being recorded.
  EXPECT_EQ(store.baseline.at("hole:A"), (json{{"area", 500},
                                               {"classification", "inferred"},
                                               {"latitude", 10.3},
                                               {"longitude", 60},
                                               {"magneticallySupported", true},
                                               {"t", kT}}));
  EXPECT_FALSE(store.baseline.contains("hole:old"));
  EXPECT_TRUE(store.baseline.contains("hole:young"));
  EXPECT_FALSE(store.baseline.contains("hole:timeless"));
  EXPECT_TRUE(store.baseline.contains("holesX"));
}

TEST(HoleRule, OldFullCopiesStillCompare) {
  // The earlier copy is a whole row with id, points and confidence, so the comparison must cope
  // with fields that new copies no longer have.
  json full = row("A", kT - 600, true, 3'000, 60);
  full["confidence"] = "Magnetically supported";
  Store store = store_after(kT - 600, full);
  auto notices = coronal_hole_rule(store, json::array({row("A", kT, true, 4'000, 60)}), kT);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].title, "Significant measured boundary-area increase");
}

// The synoptic images come a quarter of an hour after their observation: a
// list without times must not date itself now and shut out the next list.
TEST(HoleRule, AListWithoutTimesDoesNotShutOutTheNextList) {
  const std::uint64_t now = kT;
  Store store;
  EXPECT_TRUE(coronal_hole_rule(store, json::array(), now).empty());
  // With no row time to use, the stored time becomes now - 7'200, so an observation from 1,200 s
  // ago still counts as new.
  EXPECT_EQ(store.baseline.at("holes_time"), now - 7'200);
  auto notices = coronal_hole_rule(store, json::array({row("A", now - 1'200, true, 800, 40)}), now + 10);
  // The empty list took the place of the first one, so A is announced at once. Its id holds
  // 1740812700 - 1,200 = 1740811500.
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].id, "hole:A:1740811500:New magnetically supported candidate");
  EXPECT_EQ(store.baseline.at("holes_time"), now - 1'200);

  // A later list without times never moves the stored time back.
  (void)coronal_hole_rule(store, json::array({json{{"id", "B"}}}), now + 20);
  // The fallback here would be now + 20 - 7'200, which is older than the stored now - 1'200, so
  // the stored time stays.
  EXPECT_EQ(store.baseline.at("holes_time"), now - 1'200);
}

}  // namespace
}  // namespace corvane::solar_notifications
