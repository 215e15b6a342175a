/*
 * Checks the built-in country grid from three sides. The shared data set is compared with the
 * world map JSON, so both must name the same set of country codes; a few hand-picked grid cells
 * must lie in the expected countries; and the parser must turn down malformed documents while
 * accepting the extreme valid cell numbers.
 */
#include "aurora_notifications/geography.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "core/strict_json.hpp"

namespace corvane::aurora_notifications {
namespace {

// There is no separate check that the file opened: an unopened one leaves the text empty, which is
// not valid JSON, so the parse expectation reports it along with the path.
json read_world_map() {
  std::ifstream in(CORVANE_WORLD_MAP_JSON, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  auto parsed = parse_strict_json(text.str());
  EXPECT_TRUE(parsed.ok()) << CORVANE_WORLD_MAP_JSON;
  return parsed.ok() ? *parsed : json();
}

TEST(Geography, BuiltInDataSetHoldsEveryCodedCountryOfTheWorldMap) {
  const Geography& countries = load_geography();
  EXPECT_EQ(&countries, &load_geography()) << "parsed once and shared";
  std::set<std::string> codes;
  std::size_t cells = 0;
  for (const Country& c : countries) {
    EXPECT_TRUE(codes.insert(c.code).second) << c.code;
    EXPECT_FALSE(c.cells.empty()) << c.code << " could never alert";
    EXPECT_FALSE(c.name.empty()) << c.code;
    for (std::uint32_t cell : c.cells) EXPECT_LT(cell, kGridCells) << c.code;
    cells += c.cells.size();
  }
  // No country is empty, so a total above the country count means at least one has several cells.
  EXPECT_GT(cells, countries.size());

  const json map = read_world_map();
  EXPECT_EQ(map.value("source", ""), "Natural Earth 1:110m, public domain");
  std::set<std::string> mapped;
  for (const json& c : map.at("countries")) {
    const std::string code = c.at("code");
    ASSERT_TRUE(c.at("lon").is_number() && c.at("lat").is_number()) << code;
    ASSERT_TRUE(c.at("rings").is_array() && !c.at("rings").empty()) << code;
    // Entries coded -99 have no country code to match; they are skipped only after their
    // coordinates and rings were checked.
    if (code == "-99") continue;
    mapped.insert(code);
  }
  EXPECT_EQ(mapped, codes);
}

TEST(Geography, KnownCellsBelongToTheirCountries) {
  // Rows are whole degrees of latitude counted from -90, with 360 cells each. C++ % keeps the
  // sign, so the second modulo brings western longitudes into 0..359: (55, -100) gives 145 * 360 +
  // 260 = 52460.
  auto index = [](int lat, int lon) { return static_cast<std::uint32_t>((lat + 90) * 360 + ((lon % 360) + 360) % 360); };
  struct Case {
    const char* code;
    std::uint32_t cell;
  } cases[] = {
      {"NO", index(60, 10)},    // near Oslo
      {"CA", index(55, -100)},  // Manitoba
      {"RU", index(65, -175)},  // Chukotka, west of the antimeridian
      {"AU", index(-25, 135)},
  };
  for (const Case& c : cases) {
    bool found = false;
    for (const Country& country : load_geography())
      if (country.code == c.code)
        for (std::uint32_t cell : country.cells) found = found || cell == c.cell;
    EXPECT_TRUE(found) << c.code << " " << c.cell;
  }
}

TEST(Geography, RefusesMalformedDataSets) {
  const char* bad[] = {
      "[]",
      R"({"countries":{}})",
      R"({"countries":[{"code":"NO","name":"Norway","cells":[65160]}]})",
      R"({"countries":[{"code":"NO","name":"Norway","cells":[-1]}]})",
      R"({"countries":[{"code":"NO","name":"Norway","cells":[1.0]}]})",
      R"({"countries":[{"code":"no","name":"Norway","cells":[1]}]})",
      R"({"countries":[{"code":"-99","name":"N. Cyprus","cells":[1]}]})",
      R"({"countries":[{"code":"NO","cells":[1]}]})",
      R"({"countries":[{"code":"NO","name":"A","cells":[1]},{"code":"NO","name":"B","cells":[2]}]})",
  };
  for (const char* text : bad) EXPECT_FALSE(parse_geography(text).ok()) << text;
  // 0 and 65159 are the first and last accepted cells; 65160 is among the refused cases above.
  auto good = parse_geography(R"({"countries":[{"code":"NO","name":"Norway","cells":[0,65159]}]})");
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(good->at(0).cells, (std::vector<std::uint32_t>{0, 65159}));
}

}  // namespace
}  // namespace corvane::aurora_notifications
