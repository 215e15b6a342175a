// Dispatch, every failure sentence of the normaliser, the nesting guard and
// byte-stable output.
#include "feeds/normalize/feed.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.hpp"

namespace corvane::feeds {
namespace {

using testing::doc;
using testing::kNow;
using testing::stamp;

// Drives normalize_feed from outside: a feed key and a parsed document go in with the fixed clock
// kNow, and a JSON result or a failure sentence comes out. A table pins the exact sentence for
// unknown keys and bad documents, and a second test names list feeds for which an empty array is a
// valid answer. The depth test builds documents around kMaxDocumentDepth and compares the verdict
// with parse_strict_json. The last test runs each fixture twice and walks the result to check
// member order.
json full_aurora_grid(std::size_t cells) {
  json c = json::array();
  // Longitude runs fastest, so with 65,159 cells the last one is longitude 358 at latitude 90, and
  // just the cell (359, 90) is absent from the 360 x 181 grid.
  for (std::size_t i = 0; i < cells; ++i) c.push_back(json::array({int(i % 360), int(i / 360) - 90, 1}));
  return c;
}

TEST(NormalizeFeed, EveryFailureSentence) {
  // Both times are valid, so the aurora cases built on them get past the time checks and fail on
  // the grid.
  const std::string aurora_times = R"("Observation Time":"2024-05-10T11:55:00Z","Forecast Time":"2024-05-10T12:40:00Z")";
  json over = json::array();
  // The entries are plain zeros, not cells; expecting the limit sentence for them shows that size
  // is tested before completeness.
  for (int i = 0; i < 70'001; ++i) over.push_back(0);
  json aurora_over = doc("{" + aurora_times + "}");
  aurora_over["coordinates"] = over;
  json aurora_short = doc("{" + aurora_times + "}");
  aurora_short["coordinates"] = full_aurora_grid(65'159);
  const json stale_row = {{"time_tag", stamp(kNow - 90'001)}, {"active", true}, {"overall_quality", 0}};

  struct Case {
    const char* key;
    json document;
    const char* sentence;
  };
  // Keys match exactly: a capital letter or a trailing space makes a feed unknown. The scales and
  // aurora rows supply more valid input step by step, so that the next check in the sequence is
  // the one that fails.
  const std::vector<Case> cases = {
      {"Mag", json::array(), "Unknown feed"},
      {"holesLocal", json::array(), "Unknown feed"},
      {"", json::array(), "Unknown feed"},
      {"mag ", json::array(), "Unknown feed"},
      {"mag", json::object(), "Invalid array schema"},
      {"wind", "rows", "Invalid array schema"},
      {"kp", nullptr, "Invalid array schema"},
      {"xray", 1, "Invalid array schema"},
      {"kp3h", json::object(), "Invalid array schema"},
      {"mag", json::array(), "No recent valid observations"},
      {"wind", json::array({stale_row}), "No recent valid observations"},
      {"kp", json::array({json{{"time_tag", "late"}}}), "No recent valid observations"},
      {"xray", json::array({json{{"time_tag", stamp(kNow)}, {"energy", "0.05-0.4nm"}}}), "No recent valid observations"},
      {"enlil", json::object(), "Invalid NOAA model series"},
      {"scales", json::object(), "Missing date"},
      {"scales", doc(R"({"0":{"DateStamp":"2024-05-10"}})"), "Missing time"},
      {"scales", doc(R"({"0":{"DateStamp":"2024-05-10","TimeStamp":"12:00:00","G":{"Scale":"9"}}})"), "Invalid G scale"},
      {"alerts", json::object(), "Invalid NOAA alerts"},
      {"forecast", "x", "Invalid forecast"},
      {"regions", json::object(), "Invalid solar region catalog"},
      {"aurora", doc(R"({"Observation Time":"x"})"), "Invalid aurora time"},
      {"aurora", doc(R"({"Observation Time":"2024-05-10T11:55:00Z"})"), "Invalid aurora forecast time"},
      {"aurora", doc("{" + aurora_times + R"(,"coordinates":{}})"), "Invalid aurora grid"},
      {"aurora", aurora_over, "Aurora grid exceeds limit"},
      {"aurora", aurora_short, "Incomplete aurora grid"},
      {"cme", json::object(), "Invalid CME catalog"},
      {"flare", json::object(), "Invalid flare catalog"},
      {"models", "x", "Invalid model catalog"},
      {"holes", doc(R"({"error":"Server busy","result":[]})"), "HEK provider error"},
      {"holesHv", doc(R"({"error":"Server busy"})"), "HEK provider error"},
      {"holes", json::array(), "Invalid coronal-hole catalog"},
      {"holesHv", json::object(), "Invalid coronal-hole catalog"},
      {"holes", doc(R"({"result":[{"event_type":"CH"}]})"),
       "No usable SDO coronal-hole boundaries returned; last observations retained"},
      {"holesHv", json::array(), "No usable SDO coronal-hole boundaries returned; last observations retained"},
  };
  for (const Case& c : cases) {
    auto out = normalize_feed(c.key, c.document, kNow);
    // ASSERT leaves the test at the first accepted document, so error() below is read on a failed
    // result only.
    ASSERT_FALSE(out.ok()) << c.key << " " << c.sentence;
    EXPECT_EQ(out.error(), c.sentence) << c.key;
  }
}

TEST(NormalizeFeed, EmptyButValidAnswersAreNoFailure) {
  // The same empty array is a failure for mag and holesHv in the table above, so emptiness is
  // judged per feed.
  for (const char* key : {"kp3h", "alerts", "forecast", "regions", "cme", "flare", "models"}) {
    auto out = normalize_feed(key, json::array(), kNow);
    ASSERT_TRUE(out.ok()) << key;
    EXPECT_EQ(out->dump(), "[]") << key;
  }
}

// Fault: a member copied into a record (here a CME's "activityID") could carry
// a subtree so deep that copying it overflowed the stack.
TEST(NormalizeFeed, DocumentsDeeperThanTheReaderCapAreRefused) {
  json deep = "core";
  // Moving the value into its new parent keeps each step cheap; a copy would recurse through the
  // whole nest built so far.
  for (int i = 0; i < 100'000; ++i) deep = json::array({std::move(deep)});
  json catalog = json::array({json{{"activityID", std::move(deep)}, {"startTime", stamp(kNow - 60)}}});
  // This catalog also has the wrong shape for holes and aurora, which have their own sentences for
  // that; the provider JSON sentence shows that depth is checked first.
  for (const char* key : {"cme", "flare", "models", "holes", "holesHv", "mag", "aurora"}) {
    auto out = normalize_feed(key, catalog, kNow);
    ASSERT_FALSE(out.ok()) << key;
    EXPECT_EQ(out.error(), "Invalid provider JSON") << key;
  }

  // At the cap the record is built, one level more is refused.
  auto nested = [](std::size_t levels) {
    // The text gets wrapped in the given number of arrays, then sits in an object inside the outer
    // array. Those two add to the depth, so kMaxDocumentDepth - 2 lands exactly on the cap.
    json id = "x";
    for (std::size_t i = 0; i < levels; ++i) id = json::array({std::move(id)});
    return json::array({json{{"flrID", std::move(id)}}});
  };
  auto at_cap = normalize_feed("flare", nested(kMaxDocumentDepth - 2), kNow);
  ASSERT_TRUE(at_cap.ok());
  auto over_cap = normalize_feed("flare", nested(kMaxDocumentDepth - 1), kNow);
  ASSERT_FALSE(over_cap.ok());
  EXPECT_EQ(over_cap.error(), "Invalid provider JSON");
  // The strict reader gives the same verdict on the written text.
  EXPECT_TRUE(parse_strict_json(nested(kMaxDocumentDepth - 2).dump()).ok());
  EXPECT_FALSE(parse_strict_json(nested(kMaxDocumentDepth - 1).dump()).ok());
}

TEST(NormalizeFeed, SameInputGivesTheSameBytesWithMembersInByteOrder) {
  const std::string t = stamp(kNow - 60, "");
  // The mag, scales, cme and holes texts list members out of byte order, so sorted output cannot
  // come from keeping input order. The holes text needs the x delimiter because its polygon ends
  // in a parenthesis and a quote, which would close a plain raw string.
  const std::vector<std::pair<const char*, std::string>> fixtures = {
      {"mag", R"([{"time_tag":")" + t + R"(","overall_quality":0,"active":true,"bz_gsm":-1,"bt":2,"bx_gsm":0,"by_gsm":1}])"},
      {"kp", R"([{"estimated_kp":2.33,"time_tag":")" + t + R"("}])"},
      {"scales", R"({"0":{"TimeStamp":"12:00:00","DateStamp":"2024-05-10","R":{"Scale":"1"},"G":{"Scale":"2"},"S":{"Scale":"0"}}})"},
      {"cme", R"([{"submissionTime":"2024-05-10T11:00Z","startTime":"2024-05-10T10:00Z","activityID":"C1",)"
              R"("cmeAnalyses":[{"speed":700,"isMostAccurate":true,"submissionTime":"2024-05-10T11:00Z",)"
              R"("enlilList":[{"modelCompletionTime":"2024-05-10T11:30Z","simulationID":"S","link":"L"}]}]}])"},
      {"holes", R"({"result":[{"kb_archivid":"H","frm_name":"Vorstal","event_type":"CH","obs_instrument":"AIA",)"
                R"("obs_observatory":"SDO","event_endtime":")" + t + R"x(","hgs_boundcc":"POLYGON((1 2,3 4,5 6,1 2))"}]})x"},
  };
  for (const auto& [key, text] : fixtures) {
    auto first = normalize_feed(key, doc(text), kNow);
    auto second = normalize_feed(key, doc(text), kNow);
    ASSERT_TRUE(first.ok()) << key << ": " << first.error();
    ASSERT_TRUE(second.ok()) << key;
    EXPECT_EQ(first->dump(), second->dump()) << key;

    // Every object, however deep, lists its members in ascending byte order.
    std::vector<const json*> stack{&*first};
    // An explicit stack of pointers replaces recursion; the result is not changed during the walk,
    // so the pointers stay valid.
    while (!stack.empty()) {
      const json* v = stack.back();
      stack.pop_back();
      if (v->is_object()) {
        std::string previous;
        // The first member has no predecessor, so the strict comparison starts with the second.
        bool have = false;
        for (auto it = v->begin(); it != v->end(); ++it) {
          if (have) {
            EXPECT_LT(previous, it.key()) << key;
          }
          previous = it.key();
          have = true;
        }
      }
      if (v->is_structured())
        for (const json& child : *v) stack.push_back(&child);
    }
  }
  auto scales = normalize_feed("scales", doc(fixtures[2].second), kNow);
  EXPECT_EQ(scales->dump(), R"({"g":2,"r":1,"s":0,"t":1715342400})");
}

}  // namespace
}  // namespace corvane::feeds
