// Coronal-hole catalogues from HEK and Helioviewer.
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

// Checks how coronal-hole events become records. event() builds one complete, usable event whose
// members a case can override; hek() and helioviewer() wrap such events in the two provider
// shapes, which go to normalize_feed under the keys holes and holesHv. The tests move from the
// whole document, through the filters on a single event and the members of one record, to the
// order and limit of a long list. Event times are offsets from kNow, so age limits can be hit to
// the second.
const char* kSquare = "POLYGON((10 20,12 20,12 22,10 20))";

// The start is one hour before the end, and the default id is built from the end: kNow - 60 gives
// CH_1715342340. Events sharing an end therefore share an id unless extra replaces it.
json event(std::uint64_t end, json extra = json::object()) {
  json e = {{"event_type", "CH"},          {"obs_observatory", "SDO"},
            {"obs_instrument", "AIA"},     {"frm_name", "Vorstal"},
            {"event_endtime", stamp(end, "")}, {"event_starttime", stamp(end - 3600, "")},
            {"hgs_boundcc", kSquare},      {"kb_archivid", "ivo://helio-informatics.org/CH_" + std::to_string(end)},
            {"hgs_x", 11.0},               {"hgs_y", 21},
            {"area_atdiskcenter", 1.5e9},  {"area_unit", "km2"},
            {"obs_channelid", "193"},      {"event_clippedspatial", "F"}};
  // Members of extra replace those of the same name whole, and a null is stored as null rather
  // than removing the member.
  e.update(extra);
  return e;
}

json hek(json events) { return json{{"result", std::move(events)}}; }

json helioviewer(const json& events) {
  json out = json::array();
  for (const json& e : events) out.push_back(json{{"source", e}, {"name", "wrapped"}});
  return out;
}

// Folds success and failure into one text, so a table needs a single expected column: "ok 1" for
// one record, otherwise the sentence.
std::string outcome(const Result<json>& r) { return r.ok() ? std::string("ok ") + std::to_string(r->size()) : r.error(); }

TEST(Holes, DocumentShapesAndProviderErrors) {
  const std::string none = "No usable SDO coronal-hole boundaries returned; last observations retained";
  struct Case {
    const char* what;
    const char* key;
    json document;
    std::string expected;
  };
  // A non-empty error text outranks usable events, while an empty text or a number in that member
  // is ignored. The object form fails under holesHv and the array form under holes.
  const std::vector<Case> cases = {
      {"empty result", "holes", hek(json::array()), none},
      {"object to Helioviewer", "holesHv", hek(json::array()), "Invalid coronal-hole catalog"},
      {"array to HEK", "holes", json::array(), "Invalid coronal-hole catalog"},
      {"result not array", "holes", json{{"result", json::object()}}, "Invalid coronal-hole catalog"},
      {"empty error is ignored", "holes", [] { json d = hek(json::array({event(kNow - 60)})); d["error"] = ""; return d; }(),
       "ok 1"},
      {"error text wins over events", "holes",
       [] { json d = hek(json::array({event(kNow - 60)})); d["error"] = "busy"; return d; }(), "HEK provider error"},
      {"error text to Helioviewer", "holesHv", json{{"error", "busy"}}, "HEK provider error"},
      {"error not text", "holes", [] { json d = hek(json::array({event(kNow - 60)})); d["error"] = 1; return d; }(), "ok 1"},
      {"Helioviewer element without source", "holesHv", json::array({json::object(), 5}), none},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(normalize_feed(c.key, c.document, kNow)), c.expected) << c.what;
}

TEST(Holes, EventFilters) {
  std::string big = "POLYGON((";
  // Longitudes run from -179 to 180 and latitudes from -89 to 90, so the point count alone
  // decides. The last point, -44 46, differs from the first, -179 -89, so the accepted case also
  // shows that the ring need not close.
  for (int i = 0; i < 4096; ++i) big += (i ? "," : "") + std::to_string(i % 360 - 179) + " " + std::to_string(i % 180 - 89);
  // Copied before the closing brackets are added, so this text holds the same 4096 points and one
  // more.
  const std::string too_big = big + ",1 1))";
  big += "))";
  struct Case {
    const char* what;
    json event;
    bool used;
  };
  // Each case departs from a usable event in at most one respect, so a refusal has a single cause.
  // The age limit includes its edge: 1,209,600 s is 14 days and passes, one second more does not.
  // The test flag drops an event as the text "true", not as a boolean.
  const std::vector<Case> cases = {
      {"plain", event(kNow - 60), true},
      {"testflag true", event(kNow - 60, {{"event_testflag", "true"}}), false},
      {"testflag boolean false", event(kNow - 60, {{"event_testflag", false}}), true},
      {"testflag boolean true", event(kNow - 60, {{"event_testflag", true}}), true},
      {"ends after now", event(kNow + 1), false},
      {"ended exactly 14 days ago", event(kNow - 1'209'600), true},
      {"ended 14 days and a second ago", event(kNow - 1'209'601), false},
      {"other type", event(kNow - 60, {{"event_type", "AR"}}), false},
      {"other observatory", event(kNow - 60, {{"obs_observatory", "SOHO"}}), false},
      {"other instrument", event(kNow - 60, {{"obs_instrument", "HMI"}}), false},
      {"other method", event(kNow - 60, {{"frm_name", "SPoCA"}}), false},
      {"id of 511 bytes", event(kNow - 60, {{"kb_archivid", std::string(511, 'i')}}), true},
      {"id of 512 bytes", event(kNow - 60, {{"kb_archivid", std::string(512, 'i')}}), false},
      {"id not text", event(kNow - 60, {{"kb_archivid", 5}}), false},
      {"padded polygon", event(kNow - 60, {{"hgs_boundcc", " \tPOLYGON(( 10 20, 12 20,\t12 22 , 10 20 ))\n"}}), true},
      {"plus signs and exponents", event(kNow - 60, {{"hgs_boundcc", "POLYGON((+1e1 2e1,12 20,12 22,10 20))"}}), true},
      {"three points", event(kNow - 60, {{"hgs_boundcc", "POLYGON((10 20,12 20,10 20))"}}), false},
      {"three numbers", event(kNow - 60, {{"hgs_boundcc", "POLYGON((10 20 5,12 20,12 22,10 20))"}}), false},
      {"one number", event(kNow - 60, {{"hgs_boundcc", "POLYGON((10,12 20,12 22,10 20))"}}), false},
      {"empty piece", event(kNow - 60, {{"hgs_boundcc", "POLYGON((10 20,,12 20,12 22,10 20))"}}), false},
      {"longitude 181", event(kNow - 60, {{"hgs_boundcc", "POLYGON((181 20,12 20,12 22,10 20))"}}), false},
      {"latitude -90.5", event(kNow - 60, {{"hgs_boundcc", "POLYGON((10 -90.5,12 20,12 22,10 20))"}}), false},
      {"word abc", event(kNow - 60, {{"hgs_boundcc", "POLYGON((abc 20,12 20,12 22,10 20))"}}), false},
      {"nan", event(kNow - 60, {{"hgs_boundcc", "POLYGON((nan 20,12 20,12 22,10 20))"}}), false},
      {"+-1", event(kNow - 60, {{"hgs_boundcc", "POLYGON((+-1 20,12 20,12 22,10 20))"}}), false},
      {"wrong prefix", event(kNow - 60, {{"hgs_boundcc", "polygon((10 20,12 20,12 22,10 20))"}}), false},
      {"no closing", event(kNow - 60, {{"hgs_boundcc", "POLYGON((10 20,12 20,12 22,10 20)"}}), false},
      {"too short", event(kNow - 60, {{"hgs_boundcc", "POLYGON(())"}}), false},
      {"boundary not text", event(kNow - 60, {{"hgs_boundcc", json::array()}}), false},
      {"4096 points", event(kNow - 60, {{"hgs_boundcc", big}}), true},
      {"4097 points", event(kNow - 60, {{"hgs_boundcc", too_big}}), false},
  };
  for (const Case& c : cases) {
    // The event is alone in its catalogue, so filtering it out leaves nothing usable and the call
    // fails; ok() therefore tells whether the event was used.
    auto out = normalize_feed("holes", hek(json::array({c.event})), kNow);
    EXPECT_EQ(out.ok(), c.used) << c.what << ": " << (out.ok() ? "" : out.error());
  }
}

TEST(Holes, RecordMembers) {
  auto out = normalize_feed("holes", hek(json::array({event(kNow - 60)})), kNow);
  ASSERT_TRUE(out.ok());
  // The integer 21 comes out as 21.0, so coordinates are written as floating point. The start is
  // 1715342340 - 3600 = 1715338740, and the letter F becomes false.
  EXPECT_EQ((*out)[0].dump(),
            R"({"area":1500000000.0,"areaUnit":"km2","channel":"193","classification":"observed","clipped":false,)"
            R"("id":"ivo://helio-informatics.org/CH_1715342340","latitude":21.0,"longitude":11.0,)"
            R"("points":[[10.0,20.0],[12.0,20.0],[12.0,22.0],[10.0,20.0]],)"
            R"("source":"HEK / Tarnell Vorstal / NASA SDO AIA","start":1715338740,"t":1715342340,"via":"HEK registry"})");

  // Unusable values in these members turn into null and the event stays in the list, unlike the
  // filtered members above. An area of 0 counts as unusable, and the text "11" is not read as a
  // number.
  auto odd = normalize_feed("holes",
                            hek(json::array({event(kNow - 60, {{"area_atdiskcenter", 0}, {"hgs_x", "11"}, {"hgs_y", nullptr},
                                                               {"area_unit", 2}, {"obs_channelid", nullptr},
                                                               {"event_clippedspatial", "T"}, {"event_starttime", "x"}})})),
                            kNow);
  ASSERT_TRUE(odd.ok());
  const json& r = (*odd)[0];
  EXPECT_EQ(r["area"], nullptr);
  EXPECT_EQ(r["longitude"], nullptr);
  EXPECT_EQ(r["latitude"], nullptr);
  EXPECT_EQ(r["areaUnit"], nullptr);
  EXPECT_EQ(r["channel"], nullptr);
  EXPECT_EQ(r["clipped"], true);
  EXPECT_EQ(r["start"], nullptr);
  auto negative = normalize_feed("holes", hek(json::array({event(kNow - 60, {{"area_atdiskcenter", -3.5}})})), kNow);
  EXPECT_EQ((*negative)[0]["area"], nullptr);
}

TEST(Holes, NewestEndings128AndBothFormsAgree) {
  json events = json::array();
  // Index 0 ends at minute 100 and index 50 wraps to minute 0, so the input is not sorted by time.
  // Explicit ids keep events with equal endings apart.
  for (int i = 0; i < 200; ++i)
    events.push_back(event(kNow - 86'400 + 60 * ((i + 100) % 150), {{"kb_archivid", "CH" + std::to_string(i)}}));
  auto out = normalize_feed("holes", hek(events), kNow);
  ASSERT_TRUE(out.ok());
  // Minutes 149 down to 100 give 100 records, and minutes 99 down to 72 give the other 28.
  ASSERT_EQ(out->size(), 128u);
  // Minutes 100..149 occur twice (events i and i + 150), and keep their list order.
  EXPECT_EQ((*out)[0]["t"], kNow - 86'400 + 60 * 149);
  EXPECT_EQ((*out)[0]["id"], "CH49");
  EXPECT_EQ((*out)[1]["id"], "CH199");
  for (std::size_t i = 1; i < out->size(); ++i) EXPECT_GE((*out)[i - 1]["t"], (*out)[i]["t"]);

  auto hv = normalize_feed("holesHv", helioviewer(events), kNow);
  ASSERT_TRUE(hv.ok());
  ASSERT_EQ(hv->size(), out->size());
  for (std::size_t i = 0; i < out->size(); ++i) {
    // These are copies because via, the one member in which the two forms differ, is erased before
    // comparing.
    json a = (*out)[i], b = (*hv)[i];
    EXPECT_EQ(a["via"], "HEK registry");
    EXPECT_EQ(b["via"], "Helioviewer Events API");
    a.erase("via");
    b.erase("via");
    EXPECT_EQ(a.dump(), b.dump());
  }
}

}  // namespace
}  // namespace corvane::feeds
