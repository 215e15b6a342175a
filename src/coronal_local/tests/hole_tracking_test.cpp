/*
 * Checks how a newly found hole is tied to one from an earlier analysis. match_known_hole compares
 * the new position and area with one earlier row and gives a distance in degrees and a verdict.
 * best_recent_match adds a time window and a list of ids already given out, then picks the nearest
 * of the matching rows. row builds such a row, its time defaulting to the AIA time that the last
 * test passes in.
 */
#include "coronal_local/hole_tracking.hpp"

#include <gtest/gtest.h>

namespace corvane::coronal_local {
namespace {

json row(const std::string& id, double lon, double lat, double area, json t = 1'000'000) {
  return {{"id", id}, {"t", t}, {"carringtonLongitude", lon}, {"latitude", lat}, {"area", area}};
}

TEST(MatchKnownHole, WrapsLongitudeAndShrinksItTowardsThePoles) {
  auto equator = match_known_hole(1, 0, 100, row("a", 359, 0, 100));
  EXPECT_TRUE(equator.matches);
  EXPECT_NEAR(equator.distance, 2, 1e-9);
  auto north = match_known_hole(1, 60, 100, row("a", 359, 60, 100));
  EXPECT_TRUE(north.matches);
  EXPECT_NEAR(north.distance, 1, 1e-9);
  // The cosine is the new hole's latitude.
  EXPECT_NEAR(match_known_hole(0, 60, 100, row("a", 4, 0, 100)).distance, std::hypot(2.0, 60.0), 1e-9);
}

TEST(MatchKnownHole, NeedsNearnessAndAnAreaOfTheSameOrder) {
  const std::vector<std::tuple<const char*, double, double, bool>> cases = {
      {"7.99 degrees", 7.99, 100, true},  {"8 degrees", 8, 100, false},  {"a quarter", 0, 25, true},
      {"below a quarter", 0, 24.9, false}, {"four times", 0, 400, true}, {"4.1 times", 0, 410, false},
  };
  for (auto [name, offset, area, matches] : cases) {
    EXPECT_EQ(match_known_hole(100, offset, area, row("a", 100, 0, 100)).matches, matches) << name;
  }
  // An earlier area of 0 leaves no ratio to test, so it is no match even at distance 0.
  EXPECT_FALSE(match_known_hole(100, 0, 100, row("a", 100, 0, 0)).matches);
  json text_area = row("a", 100, 0, 100);
  text_area["area"] = "100";
  EXPECT_FALSE(match_known_hole(100, 0, 100, text_area).matches);
  EXPECT_FALSE(match_known_hole(100, 0, 100, json::array()).matches);
}

TEST(BestRecentMatch, TakesTheNearestRowOfTheLastDayNotYetGivenOut) {
  const std::uint64_t aia = 1'000'000;
  // "old", "future" and "untimed" sit at distance 0 and would beat "near", at distance 1, if their
  // times were not tested.
  json rows = json::array({row("far", 104, 0, 100), row("near", 101, 0, 100), row("tie", 99, 0, 100),
                           row("old", 100, 0, 100, aia - 86'401), row("future", 100, 0, 100, aia + 1),
                           row("untimed", 100, 0, 100, "x")});
  auto best = best_recent_match(rows, {}, aia, 100, 0, 100);
  ASSERT_TRUE(best);
  EXPECT_EQ((*best)["id"], "near");  // "tie" is as near, and later
  best = best_recent_match(rows, {"near"}, aia, 100, 0, 100);
  ASSERT_TRUE(best);
  EXPECT_EQ((*best)["id"], "tie");
  // The rows left are barred by their times, so nothing remains.
  EXPECT_FALSE(best_recent_match(rows, {"near", "tie", "far"}, aia, 100, 0, 100));
  // Exactly a day old still counts.
  EXPECT_TRUE(best_recent_match(json::array({row("day", 100, 0, 100, aia - 86'400)}), {}, aia, 100, 0, 100));
  EXPECT_FALSE(best_recent_match(json::object(), {}, aia, 100, 0, 100));
}

}  // namespace
}  // namespace corvane::coronal_local
