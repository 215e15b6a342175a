/*
 * Checks how a detection document becomes rows of holes. A fault in the document's own fields, or
 * a contour with no region of its label, refuses everything, while unsound geometry or a weak
 * magnetic imbalance costs just that one row. A contour finds its magnetic statistics through the
 * label it shares with a region, and an earlier row near it passes on its id and first
 * observation. The helpers build a document that parses, and the tests then alter parts of it.
 */
#include "coronal_local/holetrace_output.hpp"

#include <gtest/gtest.h>

namespace corvane::coronal_local {
namespace {

constexpr std::int64_t kNow = 1'740'812'700;
constexpr std::int64_t kAia = kNow - 600;

// Builds a closed ring of n points, the last a copy of the first, so n must be at least 2.
// Longitude alternates by 0.5 degrees while latitude creeps up by 0.0001. Even at 4,097 points the
// rise is 0.4095 degrees, so a long ring fails by its count and not by its coordinates.
json ring(double lon, double lat, std::size_t n = 5) {
  json points = json::array();
  for (std::size_t k = 0; k + 1 < n; ++k) points.push_back({lon + 0.5 * static_cast<double>(k % 2), lat + 0.0001 * static_cast<double>(k)});
  points.push_back(points[0]);
  return points;
}

json contour(std::uint64_t label, double lon, double lat, double area) {
  return {{"label", label}, {"areaMm2", area}, {"longitude", lon}, {"latitude", lat}, {"points", ring(lon, lat)}};
}

// The defaults pass the magnetic tests: 90 of 100 pixels usable is a coverage of 0.9, above the
// 0.8 needed, and an imbalance of 0.5 is above 0.15. The parameters are json so that a case can
// pass null or text.
json region(std::uint64_t label, json imbalance = 0.5, json mean = -3.0, json usable = 90, json pixels = 100) {
  return {{"label", label},         {"pixels", pixels},  {"usable", usable}, {"limbExcluded", 0},
          {"meanLOS", mean},        {"fluxImbalanceLOS", 0.4}, {"fluxImbalanceRadialAreaWeighted", imbalance}};
}

json document(json contours, json regions, std::uint64_t hmi_quality = 0) {
  return {{"aiaTime", kAia},       {"hmiTime", kAia - 300}, {"aiaQuality", 0}, {"hmiQuality", hmi_quality},
          {"carrington", 100.0},   {"regions", regions},    {"contours", contours}};
}

// Label 1 joins the contour to its region, and longitude 10 on top of the document's 100 gives a
// Carrington longitude of 110.
json one_hole() { return document(json::array({contour(1, 10, 20, 5000)}), json::array({region(1)})); }

Result<json> parse(const json& doc, const json& previous = json::array()) {
  return parse_holetrace_output(doc, previous, kNow);
}

TEST(HoletraceOutput, BuildsTheRowOfOneSupportedHole) {
  auto rows = parse(one_hole());
  // gtest evaluates the streamed text on failure alone, so error() is not called on a result that
  // holds rows.
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_EQ(rows->size(), 1u);
  const json& row = (*rows)[0];
  // Pins the number of members, so one added or lost fails here even if no line below names it.
  EXPECT_EQ(row.size(), 21u);
  EXPECT_EQ(row["id"], "CV-CH-" + std::to_string(kAia) + "-0");
  EXPECT_EQ(row["t"], kAia);
  EXPECT_EQ(row["firstObserved"], kAia);
  EXPECT_DOUBLE_EQ(row["carringtonLongitude"].get<double>(), 110);
  EXPECT_EQ(row["area"], 5000.0);
  EXPECT_EQ(row["areaUnit"], "Mm²");
  EXPECT_EQ(row["confidence"], "Magnetically supported");
  EXPECT_EQ(row["magneticallySupported"], true);
  EXPECT_DOUBLE_EQ(row["magneticCoverage"].get<double>(), 0.9);
  EXPECT_EQ(row["magneticImbalance"], 0.5);
  EXPECT_EQ(row["magneticTime"], kAia - 300);
  EXPECT_EQ(row["magneticQuality"], 0);
  EXPECT_EQ(row["polarity"], "Negative");
  EXPECT_TRUE(row["areaChangePercent"].is_null());
  EXPECT_EQ(row["points"], one_hole()["contours"][0]["points"]);
  EXPECT_EQ(row["source"], "Local Vorstal HFCM · NASA SDO");
  EXPECT_EQ(row["channel"], "AIA 193 / 211 Å + HMI");
  EXPECT_EQ(row["classification"], "inferred");
  // Members in ascending byte order of their names.
  EXPECT_EQ(row.begin().key(), "area");
}

struct DocumentCase {
  const char* name;
  // Applied to a fresh one_hole document, so the changes of earlier cases do not pile up.
  std::function<void(json&)> change;
  const char* error;  // nullptr: parses
};

// The time limits are tested on both sides: 7,200 s old and 120 s ahead still parse, one second
// more does not. Types count as well as values: an AIA time of the right value stored as a real is
// refused, and so is a region label of 1.0, which json's own comparison would call equal to 1. An
// array has no members, so it already fails at the detection time.
TEST(HoletraceOutput, RefusesDocumentsByTheirFirstFault) {
  const std::vector<DocumentCase> cases = {
      {"aia time missing", [](json& d) { d.erase("aiaTime"); }, "Detection time missing"},
      {"aia time negative", [](json& d) { d["aiaTime"] = -1; }, "Detection time missing"},
      {"aia time real", [](json& d) { d["aiaTime"] = 1.0 * kAia; }, "Detection time missing"},
      {"7,201 s old", [](json& d) { d["aiaTime"] = kNow - 7'201; }, "AIA observation is not current enough for new detection"},
      {"7,200 s old", [](json& d) { d["aiaTime"] = kNow - 7'200; }, nullptr},
      {"121 s ahead", [](json& d) { d["aiaTime"] = kNow + 121; }, "AIA observation is not current enough for new detection"},
      {"120 s ahead", [](json& d) { d["aiaTime"] = kNow + 120; }, nullptr},
      {"hmi time text", [](json& d) { d["hmiTime"] = "1"; }, "HMI time missing"},
      {"hmi quality missing", [](json& d) { d.erase("hmiQuality"); }, "HMI quality missing"},
      {"carrington missing", [](json& d) { d.erase("carrington"); }, "Solar orientation missing"},
      {"carrington text", [](json& d) { d["carrington"] = "1"; }, "Solar orientation missing"},
      {"contours object", [](json& d) { d["contours"] = json::object(); }, "Contours unavailable"},
      {"regions missing", [](json& d) { d.erase("regions"); }, "Magnetic diagnostics unavailable"},
      {"no region for the label", [](json& d) { d["regions"][0]["label"] = 2; }, "Missing region statistics"},
      {"label of another type", [](json& d) { d["regions"][0]["label"] = "1"; }, "Missing region statistics"},
      {"label as a real", [](json& d) { d["regions"][0]["label"] = 1.0; }, "Missing region statistics"},
      {"not an object", [](json& d) { d = json::array(); }, "Detection time missing"},
  };
  for (const auto& c : cases) {
    json doc = one_hole();
    c.change(doc);
    auto rows = parse(doc);
    if (c.error) {
      ASSERT_FALSE(rows) << c.name;
      EXPECT_EQ(rows.error(), c.error) << c.name;
    } else {
      EXPECT_TRUE(rows) << c.name << ": " << rows.error();
    }
  }
}

// The 128 contours share one region, so a label may serve several of them. Longitudes run from
// -170 to 147.5, which keeps the geometry sound. Contour 129 refuses the whole document instead of
// being cut off.
TEST(HoletraceOutput, ReadsAtMost128Contours) {
  json contours = json::array();
  json regions = json::array({region(1)});
  for (int i = 0; i < 128; ++i) contours.push_back(contour(1, -170 + 2.5 * i, 0, 100));
  auto rows = parse(document(contours, regions));
  ASSERT_TRUE(rows) << rows.error();
  EXPECT_EQ(rows->size(), 128u);
  contours.push_back(contour(1, 0, 0, 100));
  auto refused = parse(document(contours, regions));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Too many contours");
}

// Each fault goes into contour 0 while contour 1 stays sound. The remaining row must end in -1: an
// id takes the contour's place in the document, not the count of rows kept. The point faults go
// into points[1], which leaves the first and last points equal and the ring closed.
TEST(HoletraceOutput, SkipsContoursWithUnsoundGeometryAndKeepsTheirIndex) {
  const std::vector<std::pair<const char*, std::function<void(json&)>>> faults = {
      {"3 points", [](json& c) { c["points"] = ring(0, 0, 3); }},
      {"4,097 points", [](json& c) { c["points"] = ring(0, 0, 4'097); }},
      {"latitude 90.5 in a point", [](json& c) { c["points"][1] = {0.0, 90.5}; }},
      {"longitude -180.5 in a point", [](json& c) { c["points"][1] = {-180.5, 0.0}; }},
      {"three numbers in a point", [](json& c) { c["points"][1] = {0.0, 0.0, 0.0}; }},
      {"text in a point", [](json& c) { c["points"][1] = {"0", 0.0}; }},
      {"longitude 180.01", [](json& c) { c["longitude"] = 180.01; }},
      {"latitude -90.01", [](json& c) { c["latitude"] = -90.01; }},
      {"area 0", [](json& c) { c["areaMm2"] = 0; }},
      {"area above 3,100,000", [](json& c) { c["areaMm2"] = 3'100'000.5; }},
      {"area text", [](json& c) { c["areaMm2"] = "1"; }},
      {"points missing", [](json& c) { c.erase("points"); }},
  };
  for (const auto& [name, change] : faults) {
    json contours = json::array({contour(1, 10, 20, 5000), contour(1, 40, -20, 5000)});
    change(contours[0]);
    auto rows = parse(document(contours, json::array({region(1)})));
    ASSERT_TRUE(rows) << name << ": " << rows.error();
    ASSERT_EQ(rows->size(), 1u) << name;
    EXPECT_EQ((*rows)[0]["id"], "CV-CH-" + std::to_string(kAia) + "-1") << name;
  }
  // The bounds themselves are sound.
  json edge = contour(1, 180, -90, 3'100'000);
  // Several limits are met at once: 4,096 points, longitudes 180 and -180, latitudes -90 and 90,
  // and an area of 3,100,000.
  edge["points"] = ring(0, 0, 4'096);
  edge["points"][1] = {-180.0, 90.0};
  auto rows = parse(document(json::array({edge}), json::array({region(1)})));
  ASSERT_TRUE(rows) << rows.error();
  EXPECT_EQ(rows->size(), 1u);
}

struct MagneticCase {
  const char* name;
  std::uint64_t hmi_quality;
  json region;
  std::int64_t hmi_offset;  // hmiTime - aiaTime
  bool kept;
  bool supported;
  json polarity;
  json imbalance;
};

// The magnetic gate needs hmiQuality clear of bits such as 2048, though 0x400 or bit 30 may be
// set, times at most 7,200 s apart, and usable / pixels of at least 0.8. Behind an open gate an
// imbalance below 0.15 drops the row, and one that is null or above 1 keeps it unsupported. Behind
// a closed gate the row stays a candidate with its imbalance but no polarity. Polarity is the sign
// of meanLOS, with 0 as positive. A pixels value of 0 or text divides as 1, so 0 of 0 gives
// coverage 0.
TEST(HoletraceOutput, DecidesTheMagneticSupportPerRegion) {
  const std::vector<MagneticCase> cases = {
      {"gate open, v 0.5", 0, region(1), -300, true, true, "Negative", 0.5},
      {"0x400 alone still opens", 0x400, region(1), -300, true, true, "Negative", 0.5},
      {"bit 30 still opens", 0x40000000, region(1), 0, true, true, "Negative", 0.5},
      {"2048 closes the gate", 2048, region(1), -300, true, false, nullptr, 0.5},
      {"7,201 s apart closes it", 0, region(1), 7'201, true, false, nullptr, 0.5},
      {"7,200 s apart opens it", 0, region(1), -7'200, true, true, "Negative", 0.5},
      {"coverage exactly 0.8", 0, region(1, 0.5, -3.0, 80, 100), 0, true, true, "Negative", 0.5},
      {"coverage 0.79 closes", 0, region(1, 0.5, -3.0, 79, 100), 0, true, false, nullptr, 0.5},
      {"v exactly 0.15", 0, region(1, 0.15), 0, true, true, "Negative", 0.15},
      {"v 0.1499 drops", 0, region(1, 0.1499), 0, false, false, nullptr, nullptr},
      {"low v behind a closed gate stays", 2048, region(1, 0.1), 0, true, false, nullptr, 0.1},
      {"v null", 0, region(1, nullptr), 0, true, false, "Negative", nullptr},
      {"v above 1 is no imbalance", 0, region(1, 1.5), 0, true, false, "Negative", nullptr},
      {"meanLOS 0 is positive", 0, region(1, 0.5, 0.0), 0, true, true, "Positive", 0.5},
      {"meanLOS null", 0, region(1, 0.5, nullptr), 0, true, true, nullptr, 0.5},
      {"usable text counts 0", 0, region(1, 0.5, 1.0, "90"), 0, true, false, nullptr, 0.5},
      {"pixels text counts 1", 0, region(1, 0.5, 1.0, 1, "x"), 0, true, true, "Positive", 0.5},
      {"no pixels counts 1", 0, region(1, 0.5, 1.0, 0, 0), 0, true, false, nullptr, 0.5},
  };
  for (const auto& c : cases) {
    json doc = document(json::array({contour(1, 10, 20, 5000)}), json::array({c.region}), c.hmi_quality);
    doc["hmiTime"] = kAia + c.hmi_offset;
    auto rows = parse(doc);
    ASSERT_TRUE(rows) << c.name << ": " << rows.error();
    // A dropped region leaves an empty list, not an error.
    ASSERT_EQ(rows->size(), c.kept ? 1u : 0u) << c.name;
    if (!c.kept) continue;
    const json& row = (*rows)[0];
    EXPECT_EQ(row["magneticallySupported"], c.supported) << c.name;
    EXPECT_EQ(row["confidence"], c.supported ? "Magnetically supported" : "Candidate / Unconfirmed") << c.name;
    EXPECT_EQ(row["polarity"], c.polarity) << c.name;
    EXPECT_EQ(row["magneticImbalance"], c.imbalance) << c.name;
  }
}

// The sum of both longitudes is brought into one turn: 350 + 20 = 370 becomes 10, 10 - 20 = -10
// becomes 350, and 359.5 + 0.5 = 360 becomes 0.
TEST(HoletraceOutput, WrapsTheCarringtonLongitudeIntoOneTurn) {
  const std::vector<std::tuple<double, double, double>> cases = {
      {350, 20, 10}, {10, -20, 350}, {0, 0, 0}, {359.5, 0.5, 0}, {-10, -170, 180}};
  for (auto [carrington, longitude, expected] : cases) {
    json doc = document(json::array({contour(1, longitude, 0, 5000)}), json::array({region(1)}));
    doc["carrington"] = carrington;
    auto rows = parse(doc);
    ASSERT_TRUE(rows) << rows.error();
    double value = (*rows)[0]["carringtonLongitude"].get<double>();
    EXPECT_NEAR(value, expected, 1e-9) << carrington << " + " << longitude;
    // EXPECT_NEAR alone would take -1e-10 for 0; the range is closed at 0 and open at 360.
    EXPECT_GE(value, 0);
    EXPECT_LT(value, 360);
  }
}

// An hour older than the AIA image by default, inside the one-day window for matching, and first
// seen an hour before that.
json earlier_row(const std::string& id, double carrington_longitude, double latitude, double area,
                 std::int64_t t = kAia - 3'600, json first = kAia - 7'200) {
  return {{"id", id}, {"t", t}, {"carringtonLongitude", carrington_longitude}, {"latitude", latitude},
          {"area", area}, {"firstObserved", first}};
}

TEST(HoletraceOutput, KeepsTheIdFirstObservationAndAreaChangeOfAMatchedHole) {
  // The new hole lies at 110, 20, about 1.06 degrees away, with twice the area, so it matches and
  // the change is (5000 - 2500) / 2500 = 100 percent.
  json previous = json::array({earlier_row("CV-CH-1-0", 111, 20.5, 2500)});
  auto rows = parse(one_hole(), previous);
  ASSERT_TRUE(rows) << rows.error();
  const json& row = (*rows)[0];
  EXPECT_EQ(row["id"], "CV-CH-1-0");
  EXPECT_EQ(row["firstObserved"], kAia - 7'200);
  EXPECT_DOUBLE_EQ(row["areaChangePercent"].get<double>(), 100);

  // An earlier first observation that is no integer falls back to the AIA time.
  previous[0]["firstObserved"] = "yesterday";
  rows = parse(one_hole(), previous);
  EXPECT_EQ((*rows)[0]["firstObserved"], kAia);

  // 4.1 times the area is another hole.
  previous = json::array({earlier_row("CV-CH-1-0", 111, 20.5, 5000 / 4.1)});
  rows = parse(one_hole(), previous);
  EXPECT_EQ((*rows)[0]["id"], "CV-CH-" + std::to_string(kAia) + "-0");
  EXPECT_TRUE((*rows)[0]["areaChangePercent"].is_null());
}

TEST(HoletraceOutput, TwoContoursNearOneEarlierHoleShareNoId) {
  json previous = json::array({earlier_row("CV-CH-1-0", 110, 20, 5000)});
  // Both contours are near enough to the earlier hole, at 0 and about 0.47 degrees. Contour 0
  // takes its id, so contour 1 finds it given out and gets a new one from its own place.
  json doc = document(json::array({contour(1, 10, 20, 5000), contour(2, 10.5, 20, 5000)}),
                      json::array({region(1), region(2)}));
  auto rows = parse(doc, previous);
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0]["id"], "CV-CH-1-0");
  EXPECT_EQ((*rows)[1]["id"], "CV-CH-" + std::to_string(kAia) + "-1");
}

TEST(HoletraceOutput, ANewIdNeverRepeatsOneGivenOutInTheSameParse) {
  // Only the magnetogram changed since the earlier analysis: same AIA time.
  // The earlier row 1 moved to contour 0; contour 1 is new and would get the
  // very id that contour 0 just took.
  const std::string reused = "CV-CH-" + std::to_string(kAia) + "-1";
  json previous = json::array({earlier_row(reused, 110, 20, 5000, kAia, kAia)});
  json doc = document(json::array({contour(1, 10, 20, 5000), contour(2, -60, -40, 5000)}),
                      json::array({region(1), region(2)}));
  auto rows = parse(doc, previous);
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0]["id"], reused);
  EXPECT_EQ((*rows)[1]["id"], reused + "-2");

  // A suffix already given out is passed over too, and an earlier row whose
  // id went to a new hole is not matched again.
  previous.push_back(earlier_row(reused + "-2", 40, -40, 5000, kAia, kAia));
  // Contour 1, at Carrington longitude 0 and latitude 40, matches nothing; its own id is taken, so
  // it gets the suffix -2. That is the id of the earlier row at 40, -40, exactly where contour 2
  // lies. Contour 2 thus finds its match given out and falls back to its own id, which is free.
  doc = document(json::array({contour(1, 10, 20, 5000), contour(2, -100, 40, 5000), contour(3, -60, -40, 5000)}),
                 json::array({region(1), region(2), region(3)}));
  rows = parse(doc, previous);
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[0]["id"], reused);
  EXPECT_EQ((*rows)[1]["id"], reused + "-2");
  EXPECT_EQ((*rows)[2]["id"], "CV-CH-" + std::to_string(kAia) + "-2");
}

TEST(HoletraceOutput, FindsTheFirstRegionOfTheSameLabel) {
  json regions = json::array({"not an object", {{"label", 2}, {"n", 0}}, {{"label", 1}, {"n", 1}}, {{"label", 1}, {"n", 2}}});
  // The member n tells the two regions of label 1 apart. The contour passed in is a temporary, so
  // the pointer has to lead into regions.
  const json* found = find_by_label(regions, {{"label", 1}});
  ASSERT_NE(found, nullptr);
  EXPECT_EQ((*found)["n"], 1);
  EXPECT_EQ(find_by_label(regions, {{"label", 3}}), nullptr);
  EXPECT_EQ(find_by_label(regions, json::object()), nullptr);
}

}  // namespace
}  // namespace corvane::coronal_local
