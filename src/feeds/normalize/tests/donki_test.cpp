// DONKI catalogues: CMEs with their analyses and runs, flares and models.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.hpp"
#include "feeds/normalize/feed.hpp"

namespace corvane::feeds {
namespace {

using testing::doc;
using testing::kNow;
using testing::stamp;
using testing::utc;

// DONKI writes times as "2024-05-10T08:12Z".
std::string donki(std::uint64_t t) { return stamp(t - t % 60).substr(0, 16) + "Z"; }

// The discarded default stands for "leave cmeAnalyses out", so a test can still pass an empty
// object or any other ordinary value as the member. Submission is set ten minutes after the start.
json cme(const std::string& id, std::uint64_t start, json analyses = json(json::value_t::discarded)) {
  json c = {{"activityID", id}, {"startTime", donki(start)}, {"submissionTime", donki(start + 600)}};
  if (!analyses.is_discarded()) c["cmeAnalyses"] = std::move(analyses);
  return c;
}

// Builds a complete, usable analysis. `extra` is merged last and replaces members of the same
// name, so a case spells out only what it changes, even isMostAccurate.
json analysis(const char* submitted, bool accurate, json extra = json::object()) {
  json a = {{"submissionTime", submitted}, {"isMostAccurate", accurate}, {"time21_5", "2024-05-10T06:00Z"},
            {"speed", 800},                {"longitude", -10.5},         {"latitude", 20},
            {"halfAngle", 35}};
  a.update(extra);
  return a;
}

// The id is derived from the completion time, so runs completed at different times have different
// ids unless `extra` replaces "simulationID".
json run(const char* completed, const char* arrival, json extra = json::object()) {
  json r = {{"simulationID", std::string("WSA-ENLIL/") + completed}, {"modelCompletionTime", completed},
            {"estimatedShockArrivalTime", arrival}, {"isEarthGB", true}, {"link", "https://example.test/run"}};
  r.update(extra);
  return r;
}

// Both limits of the week count: "edge" lies exactly 604'800 seconds back and "b" exactly at kNow.
// An entry without a start and one that is not an object are skipped without failing the
// catalogue.
TEST(Cme, UsesOnlyStartsWithinTheLastWeekNewestFirst) {
  json catalog = json::array({cme("old", kNow - 8 * 86'400), cme("edge", kNow - 604'800), cme("a", kNow - 3600),
                              cme("future", kNow + 60), json{{"activityID", "no start"}}, json("x"),
                              cme("b", kNow)});
  auto out = normalize_feed("cme", catalog, kNow);
  ASSERT_TRUE(out.ok());
  std::vector<std::string> ids;
  for (const json& r : *out) ids.push_back(r["id"].get<std::string>());
  EXPECT_EQ(ids, (std::vector<std::string>{"b", "a", "edge"}));
  // nlohmann::json keeps object keys sorted, so the expected text is alphabetical whatever order
  // the members were set in. "updated" is the start plus the 600 seconds that cme() adds.
  EXPECT_EQ((*out)[1].dump(),
            R"({"arrival":null,"halfAngle":null,"id":"a","latitude":null,"longitude":null,"models":[],)"
            R"("positionReason":"Position unavailable: no event-linked trajectory samples supplied by this API",)"
            R"("referenceTime":null,"speed":null,"start":1715338800,"status":"detected","trajectory":null,)"
            R"("uncertainty":null,"updated":1715339400})");

  json many = json::array();
  // All 600 share one start, so time cannot order them: the later element comes first. The 512
  // kept therefore run from c599 down to c88, as 599 - 511 = 88.
  for (int i = 0; i < 600; ++i) many.push_back(cme("c" + std::to_string(i), kNow - 600));
  auto capped = normalize_feed("cme", many, kNow);
  ASSERT_EQ(capped->size(), 512u);
  EXPECT_EQ((*capped)[0]["id"], "c599");
  EXPECT_EQ((*capped)[511]["id"], "c88");
}

TEST(Cme, ChoosesTheLatestMostAccurateAnalysis) {
  const std::uint64_t start = kNow - 7200;
  // `speed` and `updated` are json so that a case can expect null as well as a number. `what`
  // names the failing case in the output.
  struct Case {
    const char* what;
    json analyses;
    std::string status;
    json speed;
    json updated;
  };
  // The case of analyses that are not most accurate also holds one whose flag is the text "true":
  // it has the latest time, yet must not win. With no most accurate analysis, "updated" falls back
  // to the CME's own submission time, start plus 600 seconds.
  const std::vector<Case> cases = {
      {"12:00 beats 10:00",
       json::array({analysis("2024-05-10T10:00Z", true, {{"speed", 500}}), analysis("2024-05-10T12:00Z", true, {{"speed", 900}}),
                    analysis("2024-05-10T11:00Z", true, {{"speed", 700}})}),
       "analyzed", 900.0, utc("2024-05-10T12:00:00Z")},
      {"tie takes the later element",
       json::array({analysis("2024-05-10T10:00Z", true, {{"speed", 500}}), analysis("2024-05-10T10:00Z", true, {{"speed", 600}})}),
       "analyzed", 600.0, utc("2024-05-10T10:00:00Z")},
      {"invalid time is replaced",
       json::array({analysis("later", true, {{"speed", 500}}), analysis("2024-05-10T09:00Z", true, {{"speed", 600}})}),
       "analyzed", 600.0, utc("2024-05-10T09:00:00Z")},
      {"no valid time takes the last, updated null",
       json::array({analysis("x", true, {{"speed", 500}}), analysis("y", true, {{"speed", 600}})}), "analyzed", 600.0,
       nullptr},
      {"not most accurate is never chosen",
       json::array({analysis("2024-05-10T11:00Z", false, {{"speed", 500}}),
                    analysis("2024-05-10T10:00Z", true, {{"speed", 600}}),
                    analysis("2024-05-10T11:30Z", false, {{"isMostAccurate", "true"}})}),
       "analyzed", 600.0, utc("2024-05-10T10:00:00Z")},
      {"none most accurate", json::array({analysis("2024-05-10T11:00Z", false)}), "detected", nullptr,
       start - start % 60 + 600},
      {"speed 0 is null", json::array({analysis("2024-05-10T11:00Z", true, {{"speed", 0}})}), "analyzed", nullptr,
       utc("2024-05-10T11:00:00Z")},
  };
  for (const Case& c : cases) {
    auto out = normalize_feed("cme", json::array({cme("x", start, c.analyses)}), kNow);
    ASSERT_TRUE(out.ok()) << c.what;
    const json& r = (*out)[0];
    EXPECT_EQ(r["status"], c.status) << c.what;
    EXPECT_EQ(r["speed"], c.speed) << c.what;
    EXPECT_EQ(r["updated"], c.updated) << c.what;
    // Every analysis of these short lists is reported, not just the chosen one.
    EXPECT_EQ(r["analyses"].size(), c.analyses.size()) << c.what;
    // None of these analyses has an enlilList, and then the member must be absent, not null.
    EXPECT_FALSE(r.contains("modelTime")) << c.what;
  }
}

TEST(Cme, KinematicRangesAndAnalysisEntries) {
  // A half angle of 95 and a latitude of -90.5 are out of range, while a longitude of 180 sits on
  // its limit and is kept. Each value is judged alone, so one bad member does not discard the
  // analysis.
  json a = analysis("2024-05-10T11:00Z", true, {{"halfAngle", 95}, {"longitude", 180}, {"latitude", -90.5}});
  auto out = normalize_feed("cme", json::array({cme("x", kNow - 60, json::array({a}))}), kNow);
  ASSERT_TRUE(out.ok());
  const json& r = (*out)[0];
  EXPECT_EQ(r["halfAngle"], nullptr);
  EXPECT_EQ(r["longitude"], 180.0);
  EXPECT_EQ(r["latitude"], nullptr);
  EXPECT_EQ(r["referenceTime"], utc("2024-05-10T06:00:00Z"));
  // Comparing the text also fixes the number type: 180 goes in as an integer and must come out as
  // 180.0, a difference that json equality would not notice.
  EXPECT_EQ(r["analyses"].dump(),
            R"([{"halfAngle":null,"latitude":null,"longitude":180.0,"referenceTime":1715320800,"speed":800.0,)"
            R"("updated":1715338800}])");

  json seventy = json::array();
  // Speeds run from 1 to 70, so each shows its position in the list and none is 0, which would
  // become null. Speed 64 at index 63 proves that the first 64 stay, in document order.
  for (int i = 0; i < 70; ++i) seventy.push_back(analysis("2024-05-10T11:00Z", false, {{"speed", i + 1}}));
  auto many = normalize_feed("cme", json::array({cme("x", kNow - 60, seventy)}), kNow);
  ASSERT_EQ((*many)[0]["analyses"].size(), 64u);
  EXPECT_EQ((*many)[0]["analyses"][63]["speed"], 64.0);

  // An object in place of the list must leave "analyses" out altogether, not yield an empty array.
  auto no_list = normalize_feed("cme", json::array({cme("x", kNow - 60, json::object())}), kNow);
  EXPECT_FALSE((*no_list)[0].contains("analyses"));
}

TEST(Cme, ModelRunsOfTheChosenAnalysis) {
  const std::uint64_t start = kNow - 7200;
  // Arrival and modelTime must come from the same run, the one completed at 09:00 with arrival at
  // 03:00 on 12 May, while both runs are listed under "models".
  json two_runs = analysis("2024-05-10T11:00Z", true,
                           {{"enlilList", json::array({run("2024-05-10T09:00Z", "2024-05-12T03:00Z"),
                                                       run("2024-05-10T08:00Z", "2024-05-12T01:00Z")})}});
  auto modeled = normalize_feed("cme", json::array({cme("x", start, json::array({two_runs}))}), kNow);
  ASSERT_TRUE(modeled.ok());
  EXPECT_EQ((*modeled)[0]["status"], "modeled");
  EXPECT_EQ((*modeled)[0]["arrival"], utc("2024-05-12T03:00:00Z"));
  EXPECT_EQ((*modeled)[0]["modelTime"], utc("2024-05-10T09:00:00Z"));
  EXPECT_EQ((*modeled)[0]["models"].size(), 2u);

  // An empty list of runs counts as no run: the status stays "analyzed" and modelTime is absent.
  json empty_list = analysis("2024-05-10T11:00Z", true, {{"enlilList", json::array()}});
  auto analyzed = normalize_feed("cme", json::array({cme("x", start, json::array({empty_list}))}), kNow);
  EXPECT_EQ((*analyzed)[0]["status"], "analyzed");
  EXPECT_EQ((*analyzed)[0]["arrival"], nullptr);
  EXPECT_FALSE((*analyzed)[0].contains("modelTime"));

  // A run with unreadable times is still a run, so the status is "modeled" and modelTime is
  // present but null, unlike the absent member above.
  json bad_completion = analysis("2024-05-10T11:00Z", true, {{"enlilList", json::array({run("soon", "never")})}});
  auto nulls = normalize_feed("cme", json::array({cme("x", start, json::array({bad_completion}))}), kNow);
  EXPECT_EQ((*nulls)[0]["status"], "modeled");
  EXPECT_EQ((*nulls)[0]["modelTime"], nullptr);
  EXPECT_EQ((*nulls)[0]["arrival"], nullptr);

  // Runs of every analysis are listed, most accurate or not, up to 32.
  json analyses = json::array();
  // The hundreds of each id name the analysis and the rest the run. The cap of 32 is filled by all
  // 20 runs of the first analysis and 12 of the second, ids 100 to 111.
  for (int a = 0; a < 3; ++a) {
    json runs = json::array();
    for (int k = 0; k < 20; ++k) runs.push_back(run("2024-05-10T09:00Z", "2024-05-12T03:00Z", {{"simulationID", std::to_string(a * 100 + k)}}));
    analyses.push_back(analysis("2024-05-10T11:00Z", false, {{"enlilList", runs}}));
  }
  auto capped = normalize_feed("cme", json::array({cme("x", start, analyses)}), kNow);
  const json& models = (*capped)[0]["models"];
  ASSERT_EQ(models.size(), 32u);
  EXPECT_EQ(models[19]["id"], "19");
  EXPECT_EQ(models[20]["id"], "100");
  EXPECT_EQ(models[31]["id"], "111");
  // Runs are listed although no analysis was chosen, and they do not raise the status.
  EXPECT_EQ((*capped)[0]["status"], "detected");
}

TEST(Models, RunRecordsNewestFirst) {
  // In the first entry cmeInputs wins over cmeIDs, and its elements without a text CMEID are left
  // out. The second has no simulationID, so its link serves as the id; its "true" is text and does
  // not count as a boolean; and its cmeIDs are copied unchanged, number included.
  json catalog = json::array({
      run("2024-05-10T09:00Z", "2024-05-12T03:00Z",
          {{"cmeInputs", json::array({json{{"CMEID", "A"}}, json{{"CMEID", 5}}, json("B"), json{{"CMEID", "C"}}})},
           {"cmeIDs", json::array({"ignored"})}, {"isEarthMinorImpact", true}}),
      json{{"link", "https://example.test/only-link"}, {"isEarthGB", "true"}, {"cmeIDs", json::array({"X", 1})}},
      json(17),
  });
  auto out = normalize_feed("models", catalog, kNow);
  ASSERT_TRUE(out.ok());
  // Even the bare number 17 yields a record, made of nulls and defaults. It comes first because
  // the output reverses document order.
  ASSERT_EQ(out->size(), 3u);
  EXPECT_EQ((*out)[0].dump(),
            R"({"arrival":null,"cmeIds":[],"completed":null,"earthGlancing":false,"earthMinor":false,"id":null,)"
            R"("link":null,"source":"NASA WSA-ENLIL","trajectory":null})");
  EXPECT_EQ((*out)[1]["id"], "https://example.test/only-link");
  EXPECT_EQ((*out)[1]["earthGlancing"], false);
  EXPECT_EQ((*out)[1]["cmeIds"], doc(R"(["X",1])"));
  EXPECT_EQ((*out)[2].dump(),
            R"({"arrival":1715482800,"cmeIds":["A","C"],"completed":1715331600,"earthGlancing":true,)"
            R"("earthMinor":true,"id":"WSA-ENLIL/2024-05-10T09:00Z","link":"https://example.test/run",)"
            R"("source":"NASA WSA-ENLIL","trajectory":null})");

  // The last 128 entries stay: from 299 down to 299 - 127 = 172.
  json many = json::array();
  for (int i = 0; i < 300; ++i) many.push_back(json{{"simulationID", std::to_string(i)}});
  auto capped = normalize_feed("models", many, kNow);
  ASSERT_EQ(capped->size(), 128u);
  EXPECT_EQ((*capped)[0]["id"], "299");
  EXPECT_EQ((*capped)[127]["id"], "172");
}

TEST(Flares, LastEntriesNewestFirstWithCopiedMembers) {
  json many = json::array();
  for (int i = 0; i < 300; ++i)
    many.push_back(json{{"flrID", i}, {"peakTime", donki(kNow - 3600 + i)}, {"classType", "M1.2"}, {"sourceLocation", "N10E20"}});
  // This flare has no peak time yet still comes out first, which shows that order follows position
  // in the document, not "t". Its classType array must be copied as it stands.
  many.push_back(json{{"flrID", "no peak"}, {"classType", json::array({"X", 1})}});
  auto out = normalize_feed("flare", many, kNow);
  ASSERT_TRUE(out.ok());
  ASSERT_EQ(out->size(), 128u);
  EXPECT_EQ((*out)[0].dump(), R"({"class":["X",1],"id":"no peak","location":null,"t":null})");
  EXPECT_EQ((*out)[1]["id"], 299);
  // donki() drops the seconds, so the expected time goes through it too: 299 seconds past the hour
  // becomes 240.
  EXPECT_EQ((*out)[1]["t"], utc(donki(kNow - 3600 + 299)));
  // Of 301 entries, index 0 is the one without a peak, so index n holds flrID 300 - n, and 127
  // gives 173.
  EXPECT_EQ((*out)[127]["id"], 173);
}

}  // namespace
}  // namespace corvane::feeds
