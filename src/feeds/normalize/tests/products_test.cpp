// NOAA products and the aurora grid.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base64.hpp"
#include "fixtures.hpp"
#include "feeds/normalize/feed.hpp"

namespace corvane::feeds {
namespace {

using testing::doc;
using testing::kNow;
using testing::stamp;

// Feeds small hand-built documents to normalize_feed and compares the resulting JSON, or the
// failure sentence, with fixed text. The helpers scales(), alert(), aurora() and full_grid()
// supply valid input, which the cases then spoil in chosen places. Two kinds of fault are kept
// apart: in alerts, forecast and regions a bad row is skipped or loses a member, while in scales
// and aurora a missing essential part fails the whole document. Times are set against kNow, so the
// edges of each time window are tested to the second.
json scales(json day) { return json{{"0", std::move(day)}, {"1", {{"DateStamp", "2024-05-11"}}}}; }

TEST(Scales, ReadsLevelsAndTheIssueTime) {
  struct Case {
    const char* what;
    json day;
    std::string expected;  // record, or the failure sentence
  };
  // R is absent and S holds a word, and both come out as null; a G that is absent or unreadable
  // fails the whole document instead.
  const json base = {{"DateStamp", "2024-05-10"}, {"TimeStamp", "12:00:00"},
                     {"G", {{"Scale", "4"}}},     {"S", {{"Scale", "none"}}}};
  auto with = [&](json patch) {
    json d = base;
    d.update(patch);
    return d;
  };
  // A level is digits in text form, with an optional plus sign and leading zeros allowed. 256 is
  // refused although it would wrap to 0 in eight bits. The last two cases also carry a bad G, so
  // their sentences show that date and time are checked first. A time that is text but unreadable,
  // such as "noon", gives a null t and no failure.
  const std::vector<Case> cases = {
      {"levels", base, R"({"g":4,"r":null,"s":null,"t":1715342400})"},
      {"plus", with({{"G", {{"Scale", "+3"}}}, {"R", {{"Scale", "1"}}}}), R"({"g":3,"r":1,"s":null,"t":1715342400})"},
      {"leading zeros", with({{"G", {{"Scale", "0005"}}}, {"S", {{"Scale", "2"}}}}),
       R"({"g":5,"r":null,"s":2,"t":1715342400})"},
      {"noon", with({{"TimeStamp", "noon"}}), R"({"g":4,"r":null,"s":null,"t":null})"},
      {"six", with({{"G", {{"Scale", "6"}}}}), "Invalid G scale"},
      {"minus", with({{"G", {{"Scale", "-1"}}}}), "Invalid G scale"},
      {"lone plus", with({{"G", {{"Scale", "+"}}}}), "Invalid G scale"},
      {"empty", with({{"G", {{"Scale", ""}}}}), "Invalid G scale"},
      {"overflow", with({{"G", {{"Scale", "256"}}}}), "Invalid G scale"},
      {"number", with({{"G", {{"Scale", 3}}}}), "Invalid G scale"},
      {"no G", [&] { json d = base; d.erase("G"); return d; }(), "Invalid G scale"},
      {"no date", [&] { json d = base; d.erase("DateStamp"); d["G"] = {{"Scale", "x"}}; return d; }(), "Missing date"},
      {"no time", [&] { json d = base; d["TimeStamp"] = 1200; d["G"] = {{"Scale", "x"}}; return d; }(),
       "Missing time"},
  };
  for (const Case& c : cases) {
    auto out = normalize_feed("scales", scales(c.day), kNow);
    EXPECT_EQ(out.ok() ? out->dump() : out.error(), c.expected) << c.what;
  }
  auto not_object = normalize_feed("scales", json::array({base}), kNow);
  EXPECT_EQ(not_object.error(), "Missing date");
}

json alert(const std::string& id, std::uint64_t issued, const std::string& message) {
  std::string when = stamp(issued, ".000");
  // Position 10 is the T that stamp() puts between date and time; it becomes a space here.
  when[10] = ' ';
  return {{"product_id", id}, {"issue_datetime", when}, {"message", message}};
}

TEST(Alerts, AcceptsRecentGeomagneticWarnings) {
  // Line ends mix CRLF and LF. Of these six lines the expected message keeps WARNING, Valid From
  // and Valid Until, joined by a middle dot, and leaves out the rest.
  const std::string msg = "Space Weather Message Code: WARK07\r\nSerial Number: 1\nWARNING: Geomagnetic K-index of 7 expected\r\n"
                          "Valid From: 2024 May 10 1130 UTC\nValid To: x\nValid Until: 2024 May 10 1500 UTC";
  struct Case {
    const char* what;
    json element;
    bool accepted;
  };
  // The issue time may lie from 3600 s before the clock to 60 s after it, both edges included. In
  // the id, levels 04 and 10 are refused, +9 reads as 9, and nothing may follow the W.
  const std::vector<Case> cases = {
      {"K07W ten minutes ago", alert("K07W", kNow - 600, msg), true},
      {"one hour ago", alert("K07W", kNow - 3600, msg), true},
      {"one hour and a second", alert("K07W", kNow - 3601, msg), false},
      {"60 s ahead", alert("K07W", kNow + 60, msg), true},
      {"61 s ahead", alert("K07W", kNow + 61, msg), false},
      {"K04W", alert("K04W", kNow - 600, msg), false},
      {"K07A", alert("K07A", kNow - 600, msg), false},
      {"K+9W", alert("K+9W", kNow - 600, msg), true},
      {"K10W", alert("K10W", kNow - 600, msg), false},
      {"K05WX", alert("K05WX", kNow - 600, msg), false},
      {"no WARNING:", alert("K07W", kNow - 600, "WATCH: storm"), false},
      {"bad issue time", json{{"product_id", "K07W"}, {"issue_datetime", "yesterday"}, {"message", msg}}, false},
      {"message not text", json{{"product_id", "K07W"}, {"issue_datetime", "2024-05-10 11:50:00.000"}, {"message", 1}},
       false},
      {"not an object", json("K07W"), false},
  };
  for (const Case& c : cases) {
    auto out = normalize_feed("alerts", json::array({c.element}), kNow);
    ASSERT_TRUE(out.ok()) << c.what;
    EXPECT_EQ(out->size(), c.accepted ? 1u : 0u) << c.what;
  }
  auto out = normalize_feed("alerts", json::array({alert("K07W", kNow - 600, msg), alert("K+9W", kNow, msg)}), kNow);
  ASSERT_TRUE(out.ok());
  EXPECT_EQ((*out)[0]["message"], "WARNING: Geomagnetic K-index of 7 expected \u00B7 Valid From: 2024 May 10 1130 UTC \u00B7 "
                                  "Valid Until: 2024 May 10 1500 UTC");
  // The g level is the K number minus 4: K07W gives 3 and K+9W gives 5.
  EXPECT_EQ((*out)[0]["g"], 3);
  EXPECT_EQ((*out)[0]["t"], kNow - 600);
  EXPECT_EQ((*out)[1]["g"], 5);
}

TEST(Alerts, ReadsOnlyTheFirst200AndCutsMessagesAt500CodePoints) {
  json many = json::array();
  // The fillers use up the 200 elements that are read, so the usable alert at index 200 is not
  // seen.
  for (int i = 0; i < 200; ++i) many.push_back(json{{"product_id", "K04W"}});
  many.push_back(alert("K07W", kNow - 600, "WARNING: late"));
  auto out = normalize_feed("alerts", many, kNow);
  ASSERT_TRUE(out.ok());
  EXPECT_TRUE(out->empty());

  // The text has 9 + 600 = 609 code points. Cutting at 500 leaves 491 accented letters, so 991
  // bytes; a cut at 500 bytes would fail the size check.
  std::string longline = "WARNING: ";
  for (int i = 0; i < 600; ++i) longline += "\u00E9";  // two bytes each
  auto cut = normalize_feed("alerts", json::array({alert("K05W", kNow, longline)}), kNow);
  ASSERT_TRUE(cut.ok());
  const std::string m = (*cut)[0]["message"].get<std::string>();
  EXPECT_EQ(m.size(), 9u + 491u * 2u);
  EXPECT_EQ(m.substr(0, 9), "WARNING: ");
}

TEST(Forecast, TakesPredictedRowsOfTheNextThreeDays) {
  json rows = json::array();
  // The window is half open: kNow is inside, kNow + 259,200 (three days) is outside, and the
  // second before that is inside.
  rows.push_back({{"time_tag", stamp(kNow - 1, "")}, {"kp", 3}, {"observed", "predicted"}});
  rows.push_back({{"time_tag", stamp(kNow, "")}, {"kp", 3.67}, {"observed", "predicted"}});
  rows.push_back({{"time_tag", stamp(kNow + 10'800, "")}, {"kp", 2}, {"observed", "observed"}});
  rows.push_back({{"time_tag", stamp(kNow + 10'800, "")}, {"kp", 2}, {"observed", "estimated"}});
  rows.push_back({{"time_tag", stamp(kNow + 259'200, "")}, {"kp", 2}, {"observed", "predicted"}});
  rows.push_back({{"time_tag", stamp(kNow + 259'199, "")}, {"kp", "2"}, {"observed", "predicted"}});
  auto out = normalize_feed("forecast", rows, kNow);
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out->dump(), R"([{"kp":3.67,"t":1715342400},{"kp":null,"t":1715601599}])");

  json thirty = json::array();
  // Rows are three hours apart, so row 24 lies exactly 259,200 s ahead, outside the window, and
  // rows 0 to 23 remain.
  for (int i = 0; i < 30; ++i)
    thirty.push_back({{"time_tag", stamp(kNow + 10'800 * i, "")}, {"kp", i % 9}, {"observed", "predicted"}});
  auto capped = normalize_feed("forecast", thirty, kNow);
  ASSERT_TRUE(capped.ok());
  ASSERT_EQ(capped->size(), 24u);
  EXPECT_EQ((*capped)[23]["t"], kNow + 10'800 * 23);
}

TEST(Regions, KeepsTheLastWeekAscendingWithMemberChecks) {
  json rows = json::array();
  // The newer day comes first in the input and last in the output, which shows the sorting. A
  // negative area becomes null without dropping the row.
  rows.push_back({{"observed_date", "2024-05-10"}, {"region", 3664}, {"location", "S18W01"}, {"area", -5},
                  {"number_spots", 40}, {"mag_class", "BGD"}});
  // A negative region, a fractional spot count and a numeric location each become null.
  rows.push_back({{"observed_date", "2024-05-04"}, {"region", -1}, {"area", 100'000}, {"number_spots", 1.5},
                  {"location", 7}});
  rows.push_back({{"observed_date", "2024-05-02"}, {"region", 1}});
  rows.push_back({{"observed_date", "2024-05-11"}, {"region", 2}});
  rows.push_back({{"observed_date", 20240510}, {"region", 3}});
  auto out = normalize_feed("regions", rows, kNow);
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out->dump(),
            R"([{"area":100000.0,"date":"2024-05-04","location":null,"magneticClass":null,"region":null,)"
            R"("source":"NOAA solar region daily report","spots":null,"t":1714780800,"timePrecision":"day"},)"
            R"({"area":null,"date":"2024-05-10","location":"S18W01","magneticClass":"BGD","region":3664,)"
            R"("source":"NOAA solar region daily report","spots":40,"t":1715299200,"timePrecision":"day"}])");

  json many = json::array();
  // Regions 0 to 299 carry the newer date, so ascending order puts 300 to 599 in front, and the 88
  // rows over the limit are regions 300 to 387.
  for (int i = 0; i < 600; ++i)
    many.push_back({{"observed_date", i < 300 ? "2024-05-09" : "2024-05-04"}, {"region", i}});
  auto capped = normalize_feed("regions", many, kNow);
  ASSERT_TRUE(capped.ok());
  ASSERT_EQ(capped->size(), 512u);
  // 300 of 05-04 (first in ascending order), 88 dropped, then the 300 of 05-09.
  EXPECT_EQ((*capped)[0]["region"], 388);
  EXPECT_EQ((*capped)[211]["date"], "2024-05-04");
  EXPECT_EQ((*capped)[212]["region"], 0);
}

json aurora(json coordinates) {
  return {{"Observation Time", "2024-05-10T11:55:00Z"},
          {"Forecast Time", "2024-05-10T12:40:00Z"},
          {"coordinates", std::move(coordinates)}};
}

json full_grid() {
  json c = json::array();
  // Latitude runs fastest here, whereas the encoded grid stores whole rows of longitude, so cells
  // must be placed by their coordinates, not by arrival. Values stay within 0 to 100.
  for (int lon = 0; lon < 360; ++lon)
    for (int lat = -90; lat <= 90; ++lat) c.push_back(json::array({lon, lat, (lon + lat + 90) % 101}));
  return c;
}

TEST(Aurora, EncodesTheFullGridInCellOrder) {
  auto out = normalize_feed("aurora", aurora(full_grid()), kNow);
  ASSERT_TRUE(out.ok());
  const std::string grid = (*out)["grid"].get<std::string>();
  // 65,160 bytes make 21,720 groups of three, each giving four characters, so there is no padding.
  EXPECT_EQ(grid.size(), 86'880u);
  EXPECT_EQ(grid.find('='), std::string::npos);
  auto bytes = base64::decode(grid);
  ASSERT_TRUE(bytes.has_value());
  ASSERT_EQ(bytes->size(), 65'160u);
  // A cell sits at (lat + 90) * 360 + lon: latitude 0, longitude 1 is byte 32,401 and holds 91.
  for (int lat : {-90, 0, 90})
    for (int lon : {0, 1, 359})
      EXPECT_EQ(static_cast<unsigned char>((*bytes)[std::size_t(lat + 90) * 360 + lon]), (lon + lat + 90) % 101);
  json rest = *out;
  rest.erase("grid");
  EXPECT_EQ(rest.dump(),
            R"({"encoding":"u8-base64-latlon-360x181","forecast":1715344800,"latitudeStep":1,"longitudeStep":1,)"
            R"("t":1715342100})");
}

TEST(Aurora, FailsInTheOrderOfItsChecks) {
  json grid = full_grid();
  json missing_one = grid;
  missing_one.erase(missing_one.size() - 1);
  json fractional = grid;
  fractional[0][2] = 12.5;
  json wrap = grid;  // the cell of longitude 0 arrives again as 360 and wins
  wrap.push_back(json::array({360, -90, 77}));
  json whole_float = grid;
  whole_float[0] = doc("[0.0, -90.0, 5.0]");
  json malformed = grid;
  // These entries follow a full grid, so passing them over still leaves it complete: wrong
  // lengths, a text, longitude -1 and value 101.
  malformed.push_back(json::array({1, 2}));
  malformed.push_back(json::array({1, 2, 3, 4}));
  malformed.push_back("x");
  malformed.push_back(json::array({-1, 0, 5}));
  malformed.push_back(json::array({0, 0, 101}));
  json over = json::array();
  for (int i = 0; i < 70'001; ++i) over.push_back(nullptr);

  struct Case {
    const char* what;
    json document;
    std::string expected;
  };
  // The two time cases carry a later fault as well, so the sentence shows which check comes first.
  // An empty expected text stands for success.
  const std::vector<Case> cases = {
      {"not an object", json::array(), "Invalid aurora time"},
      {"bad observation time", [&] { json d = aurora(grid); d["Observation Time"] = "x"; d["Forecast Time"] = 1; return d; }(),
       "Invalid aurora time"},
      {"bad forecast time", [&] { json d = aurora(grid); d["Forecast Time"] = 1; d["coordinates"] = 1; return d; }(),
       "Invalid aurora forecast time"},
      {"grid not array", aurora(json::object()), "Invalid aurora grid"},
      {"over the limit", aurora(over), "Aurora grid exceeds limit"},
      {"one cell missing", aurora(missing_one), "Incomplete aurora grid"},
      {"fractional value", aurora(fractional), "Incomplete aurora grid"},
      {"whole floats", aurora(whole_float), ""},
      {"malformed entries passed over", aurora(malformed), ""},
      {"360 wraps", aurora(wrap), ""},
  };
  for (const Case& c : cases) {
    auto out = normalize_feed("aurora", c.document, kNow);
    EXPECT_EQ(out.ok() ? std::string() : out.error(), c.expected) << c.what;
  }
  auto wrapped = normalize_feed("aurora", aurora(wrap), kNow);
  // Byte 0 is longitude 0 at latitude -90, which held 0 until the entry for 360 overwrote it.
  EXPECT_EQ(static_cast<unsigned char>((*base64::decode((*wrapped)["grid"].get<std::string>()))[0]), 77);
}

}  // namespace
}  // namespace corvane::feeds
