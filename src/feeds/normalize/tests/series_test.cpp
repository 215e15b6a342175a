// Time series and the model series, each behaviour a table row with a fixed now.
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

// Builds a row that passes the filter, then lets extra overwrite or add members, so a case names
// just what differs from a good row.
json mag_row(std::uint64_t t, json extra = json::object()) {
  json r = {{"time_tag", stamp(t, "")}, {"active", true}, {"overall_quality", 0},
            {"bx_gsm", 1.5},             {"by_gsm", -2},    {"bz_gsm", -3.25},
            {"bt", 4}};
  r.update(extra);
  return r;
}

// Each case is a document of one row. A filtered row therefore leaves nothing behind and the feed
// fails, which tells a dropped row apart from a kept row with null members.
TEST(MagSeries, FiltersQualityAndNullsOutOfRangeMembers) {
  struct Case {
    const char* what;
    json row;
    bool kept;
  };
  // The quality has to be the integer 0: the float 0.0 and the text "0" both drop the row. In the
  // same way the flag has to be the boolean true, so the text "true" is refused.
  const std::vector<Case> cases = {
      {"plain", mag_row(kNow - 60), true},
      {"quality 1", mag_row(kNow - 60, {{"overall_quality", 1}}), false},
      {"quality 0.0", mag_row(kNow - 60, {{"overall_quality", doc("0.0")}}), false},
      {"quality text", mag_row(kNow - 60, {{"overall_quality", "0"}}), false},
      {"active text", mag_row(kNow - 60, {{"active", "true"}}), false},
      {"inactive", mag_row(kNow - 60, {{"active", false}}), false},
  };
  for (const Case& c : cases) {
    auto out = normalize_feed("mag", json::array({c.row}), kNow);
    if (c.kept) {
      ASSERT_TRUE(out.ok()) << c.what;
      // Integers come out as doubles (4 as 4.0, -2 as -2.0), the "_gsm" suffix is gone, and keys
      // are in alphabetical order. The time is kNow - 60 = 1715342400 - 60 = 1715342340.
      EXPECT_EQ(out->dump(), R"([{"bt":4.0,"bx":1.5,"by":-2.0,"bz":-3.25,"t":1715342340}])") << c.what;
    } else {
      ASSERT_FALSE(out.ok()) << c.what;
      EXPECT_EQ(out.error(), "No recent valid observations") << c.what;
    }
  }
  // A bad measurement, unlike a bad quality or flag, costs just its own member: -250 is out of
  // range and "4" is text, so both become null and the row stays.
  auto wide = normalize_feed("mag", json::array({mag_row(kNow, {{"bz_gsm", -250}, {"bt", "4"}})}), kNow);
  ASSERT_TRUE(wide.ok());
  EXPECT_EQ(wide->dump(), R"([{"bt":null,"bx":1.5,"by":-2.0,"bz":null,"t":1715342400}])");
}

TEST(WindSeries, SpeedBoundsAreInclusive) {
  auto row = [](std::uint64_t t, json speed) {
    return json{{"time_tag", stamp(t, "")}, {"active", true},         {"overall_quality", 0},
                {"proton_speed", speed},   {"proton_density", 5.5}, {"proton_temperature", 1e9 + 1}};
  };
  // The speed 99.9 falls below the lower bound and turns null, while 5000 sits on the upper bound
  // and is kept. The temperature, 1e9 + 1, is over its limit in both rows.
  auto out = normalize_feed("wind", json::array({row(kNow - 120, 99.9), row(kNow - 60, 5000)}), kNow);
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out->dump(),
            R"([{"density":5.5,"speed":null,"t":1715342280,"temperature":null},)"
            R"({"density":5.5,"speed":5000.0,"t":1715342340,"temperature":null}])");

  // A row 90,001 s old is one second too old, so both rows go and the feed reports an error
  // instead of an empty list.
  json stale = json::array({row(kNow - 90'001, 400), row(kNow - 100'000, 400)});
  auto old = normalize_feed("wind", stale, kNow);
  ASSERT_FALSE(old.ok());
  EXPECT_EQ(old.error(), "No recent valid observations");
}

TEST(KpSeries, SortsDeduplicatesAndKeepsTheNewest1501) {
  // Two rows share kNow - 60, with values 2 and 7; the one that comes first in the document wins,
  // hence 2.0 below. The 9.5 is out of range, which nulls the value but keeps the row and its
  // time.
  json dup = json::array({{{"time_tag", stamp(kNow - 60, "")}, {"estimated_kp", 2}},
                          {{"time_tag", stamp(kNow - 120, "")}, {"estimated_kp", 1}},
                          {{"time_tag", stamp(kNow - 60, "")}, {"estimated_kp", 7}},
                          {{"time_tag", stamp(kNow - 30, "")}, {"estimated_kp", 9.5}}});
  auto out = normalize_feed("kp", dup, kNow);
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out->dump(), R"([{"kp":1.0,"t":1715342280},{"kp":2.0,"t":1715342340},{"kp":null,"t":1715342370}])");

  json many = json::array();
  // Makes 1,600 rows a minute apart, the oldest 1599 * 60 = 95,940 s before now.
  for (int i = 1599; i >= 0; --i) many.push_back({{"time_tag", stamp(kNow - 60 * i, "")}, {"estimated_kp", 3}});
  std::reverse(many.begin(), many.end());  // newest first, as a provider might send it
  auto big = normalize_feed("kp", many, kNow);
  ASSERT_TRUE(big.ok());
  ASSERT_EQ(big->size(), 1501u);
  // The oldest row left is 1500 * 60 = 90,000 s old, and counting both ends gives 1,501 rows. The
  // input ran newest first, so finding the oldest at index 0 also proves the sort.
  EXPECT_EQ((*big)[0]["t"], kNow - 60 * 1500);
  EXPECT_EQ((*big)[1500]["t"], kNow);
}

TEST(XraySeries, KeepsOnlyTheLongChannelWithoutContamination) {
  auto row = [](std::uint64_t t, const char* energy, json contamination) {
    json r = {{"time_tag", stamp(t)}, {"energy", energy}, {"flux", 1e-6}};
    // A discarded value is the marker for leaving the member out, which keeps that case distinct
    // from a member that is present and null.
    if (!contamination.is_discarded()) r["electron_contaminaton"] = contamination;
    return r;
  };
  // The second row is dropped for its energy channel and the third for being flagged true. A flag
  // that is false, null or absent lets the row through, which leaves the times at -300, -120 and
  // -60.
  json doc_rows = json::array({row(kNow - 300, "0.1-0.8nm", false), row(kNow - 240, "0.05-0.4nm", false),
                               row(kNow - 180, "0.1-0.8nm", true), row(kNow - 120, "0.1-0.8nm", nullptr),
                               row(kNow - 60, "0.1-0.8nm", json(json::value_t::discarded))});
  auto out = normalize_feed("xray", doc_rows, kNow);
  ASSERT_TRUE(out.ok());
  ASSERT_EQ(out->size(), 3u);
  EXPECT_EQ((*out)[0]["t"], kNow - 300);
  EXPECT_EQ((*out)[1]["t"], kNow - 120);
  EXPECT_EQ((*out)[2]["t"], kNow - 60);
  EXPECT_EQ((*out)[0]["flux"], 1e-6);

  auto short_only = normalize_feed("xray", json::array({row(kNow - 60, "0.05-0.4nm", false)}), kNow);
  ASSERT_FALSE(short_only.ok());
  EXPECT_EQ(short_only.error(), "No recent valid observations");
}

TEST(Kp3hSeries, ListsOnlyEndedIntervalsInDocumentOrder) {
  // An interval lasts three hours, and "t" in the output is its end. The first row ends exactly at
  // now and counts as ended; the second ends an hour from now and is left out; the third keeps its
  // place after the first although it is older, with its Kp of 10 nulled.
  json rows = json::array({{{"time_tag", stamp(kNow - 3 * 3600, "")}, {"Kp", 4.33}},
                           {{"time_tag", stamp(kNow - 2 * 3600, "")}, {"Kp", 5}},
                           {{"time_tag", stamp(kNow - 6 * 3600, "")}, {"Kp", 10}}});
  auto out = normalize_feed("kp3h", rows, kNow);
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out->dump(), R"([{"kp":4.33,"start":1715331600,"t":1715342400},{"kp":null,"start":1715320800,"t":1715331600}])");

  // With no usable row this feed still succeeds and gives an empty array, where "mag" and "wind"
  // fail.
  auto stale = normalize_feed("kp3h", json::array({{{"time_tag", stamp(kNow - 100'000)}, {"Kp", 1}}}), kNow);
  ASSERT_TRUE(stale.ok());
  EXPECT_EQ(stale->dump(), "[]");
}

TEST(EnlilSeries, KeepsOneWeekEitherSideAscending) {
  // The row exactly 604,800 s back is kept, with its out-of-range speed and density nulled, but
  // the row exactly 604,800 s ahead is absent from the expected output: the near edge is closed
  // and the far edge open. The row one second older and the one with an unreadable time are
  // skipped without failing the feed.
  json rows = json::array({{{"time_tag", stamp(kNow + 60)}, {"v_r", 450.5}, {"earth_particles_per_cm3", 3}},
                           {{"time_tag", stamp(kNow - 604'800)}, {"v_r", 5001}, {"earth_particles_per_cm3", -1}},
                           {{"time_tag", stamp(kNow + 604'800)}, {"v_r", 400}},
                           {{"time_tag", stamp(kNow - 604'801)}, {"v_r", 400}},
                           {{"time_tag", "soon"}, {"v_r", 400}}});
  auto out = normalize_feed("enlil", rows, kNow);
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out->dump(),
            R"({"points":[{"density":null,"speed":null,"t":1714737600},)"
            R"({"density":3.0,"speed":450.5,"t":1715342460}],)"
            R"("source":"NOAA WSA-Enlil Earth time series","t":1715342400,"trajectory":null})");

  json many = json::array();
  // These 10,100 rows run from kNow - 600,000 to kNow + 5,940, all within the week on either side,
  // so the cap of 10,080 points is what shortens the list. The earliest point survives it. A row
  // with a time and no measurements still counts as a point.
  for (int i = 0; i < 10'100; ++i) many.push_back({{"time_tag", stamp(kNow - 600'000 + 60 * i)}});
  auto capped = normalize_feed("enlil", many, kNow);
  ASSERT_TRUE(capped.ok());
  ASSERT_EQ((*capped)["points"].size(), 10'080u);
  EXPECT_EQ((*capped)["points"][0]["t"], kNow - 600'000);

  auto empty = normalize_feed("enlil", json::array(), kNow);
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ((*empty)["points"], json::array());
}

}  // namespace
}  // namespace corvane::feeds
