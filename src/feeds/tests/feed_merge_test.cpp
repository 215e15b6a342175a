#include "feeds/feed_merge.hpp"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::feeds;

TEST(JsonEqualByKind, NumbersCompareByKind) {
  EXPECT_TRUE(json_equal_by_kind(json::parse("1"), json(1u)));
  EXPECT_FALSE(json_equal_by_kind(json::parse("1"), json::parse("1.0")));
  EXPECT_FALSE(json_equal_by_kind(json::parse("[1]"), json::parse("[1.0]")));
  EXPECT_TRUE(json_equal_by_kind(json::parse(R"({"a":[-1,2.5]})"), json::parse(R"({"a":[-1,2.5]})")));
}

TEST(CmeMerge, SingleOldAnalysisStartsTheList) {
  json old = json::parse(R"([{"id":"A","referenceTime":100,"speed":500,"updated":50}])");
  json fresh = json::parse(R"([{"id":"A","analyses":[{"updated":70,"speed":600}]}])");
  json out = merge_cme_records(old, fresh);
  ASSERT_EQ(out[0]["analyses"].size(), 2u);
  EXPECT_EQ(out[0]["analyses"][0],
            json::parse(R"({"referenceTime":100,"speed":500,"longitude":null,"latitude":null,"halfAngle":null,"updated":50})"));
  EXPECT_EQ(out[0]["analyses"][1]["speed"], 600);
}

TEST(CmeMerge, AnalysesDeduplicatedSortedAndCapped) {
  json old = json::array({json{{"id", "A"}, {"analyses", json::array()}}});
  for (int i = 0; i < 70; ++i) old[0]["analyses"].push_back(json{{"updated", 1000 - i}});
  json fresh = json::parse(R"([{"id":"A","analyses":[{"updated":1000},{"updated":5000},{"updated":"x"}]}])");
  json out = merge_cme_records(old, fresh);
  const json& list = out[0]["analyses"];
  ASSERT_EQ(list.size(), 64u);
  EXPECT_EQ(list.front()["updated"], "x");  // counts as 0, sorts first and is kept as first
  EXPECT_EQ(list.back()["updated"], 5000);
  for (std::size_t i = 2; i < list.size(); ++i) EXPECT_LE(list[i - 1]["updated"], list[i]["updated"]);
}

TEST(CmeMerge, PriorEarthForecastTakesTheSmallestCandidate) {
  json old = json::parse(R"([{"id":"A","priorEarthForecastAt":900,"models":[{"arrival":1.5,"completed":800},{"completed":10}]}])");
  json fresh = json::parse(R"([{"id":"A","models":[{"arrival":2,"completed":850}]},{"id":"B"}])");
  json out = merge_cme_records(old, fresh);
  EXPECT_EQ(out[0]["priorEarthForecastAt"], 800);
  EXPECT_FALSE(out[1].contains("priorEarthForecastAt"));
  EXPECT_FALSE(out[1].contains("analyses"));
  // Ids compare as JSON values: 1 and 1.0 are different records.
  json a = merge_cme_records(json::parse(R"([{"id":1,"priorEarthForecastAt":5}])"), json::parse(R"([{"id":1.0}])"));
  EXPECT_FALSE(a[0].contains("priorEarthForecastAt"));
}

TEST(TimeSeriesMerge, WindowAndNewRowsWin) {
  const std::uint64_t now = 1'000'000;
  json old = json::parse(R"([{"t":909999,"v":"old-too-old"},{"t":910000,"v":"old-edge"},{"t":999000,"v":"old"}])");
  json fresh = json::parse(R"([{"t":999000,"v":"new"},{"t":1000120,"v":"future-edge"},{"t":1000121,"v":"too-far"},{"t":-1},{"x":1},3])");
  json out = merge_time_series(old, fresh, now);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0]["v"], "old-edge");
  EXPECT_EQ(out[1]["v"], "new");
  EXPECT_EQ(out[2]["v"], "future-edge");
  // A 304 passes the old rows through the window again.
  EXPECT_EQ(merge_time_series(old, old, now + 100'000).size(), 0u);
}

TEST(HistoryRules, SpacingAndCap) {
  std::vector<json> h;
  apply_history_rules(h, json(1), 1000, 300, 3);
  apply_history_rules(h, json(2), 1299, 300, 3);  // too soon
  EXPECT_EQ(h.size(), 1u);
  apply_history_rules(h, json(3), 1300, 300, 3);
  apply_history_rules(h, json(4), 1600, 300, 3);
  apply_history_rules(h, json(5), 1900, 300, 3);
  ASSERT_EQ(h.size(), 3u);
  EXPECT_EQ(h.front(), json::parse(R"({"at":1300,"data":3})"));
  apply_history_rules(h, json(nullptr), 200'000, 300, 3);  // every sample is stale; null data adds none
  EXPECT_TRUE(h.empty());
  h.push_back(json{{"at", "bad"}});
  apply_history_rules(h, json(6), 1000, 300, 3);
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0]["data"], 6);
}

TEST(CmeMerge, OnlyTextIdsMatch) {
  // Records without an id, or with a non-text id, never take an old record's analyses.
  json old = json::parse(
      R"([{"priorEarthForecastAt":5,"analyses":[{"updated":1}]},{"id":null,"priorEarthForecastAt":6},)"
      R"({"id":7,"priorEarthForecastAt":7},{"id":"C","priorEarthForecastAt":8}])");
  json fresh = json::parse(R"([{"status":"detected"},{"id":null},{"id":7},{"id":"C"}])");
  json out = merge_cme_records(old, fresh);
  EXPECT_FALSE(out[0].contains("priorEarthForecastAt"));
  EXPECT_FALSE(out[0].contains("analyses"));
  EXPECT_FALSE(out[1].contains("priorEarthForecastAt"));
  EXPECT_FALSE(out[2].contains("priorEarthForecastAt"));
  EXPECT_EQ(out[3]["priorEarthForecastAt"], 8);
}
