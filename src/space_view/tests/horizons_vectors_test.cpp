/*
 * Feeds hand-built Horizons replies to the parser and compares either the sample count or the
 * exact error text. The table of cases fixes the limits on rows, spacing, numbers and header; two
 * further tests check the converted values and a genuine Horizons file.
 */
#include "space_view/horizons_vectors.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "horizons_table.hpp"

using namespace corvane;
using namespace corvane::space_view::ephemeris;
using namespace corvane::space_view::ephemeris::testing;

namespace {

// Success and failure fold into one string, so a single comparison covers both and a case cannot
// pass with the wrong error.
std::string parsed(const json& reply) {
  auto r = parse_horizons_vectors(reply);
  return r.ok() ? "ok:" + std::to_string(r->size()) : r.error();
}

constexpr const char* kOutOfRange = "JPL vector outside supported range or missing samples";

}  // namespace

TEST(HorizonsVectors, Table) {
  // Midnight UTC of 2023-11-14. The cases pin the edges: 73 rows are three days of hourly samples
  // with both ends counted, a step of 3'601 seconds passes and 3'602 does not, and a magnitude of
  // exactly 2e11 for position or 1000 for velocity is still in range.
  const double t0 = 1'699'920'000.0;
  const std::string one = row(t0);
  const struct {
    json reply;
    const char* expected;
  } cases[] = {
      {reply(table(73)), "ok:73"},
      {reply(table(74)), "Too many JPL samples"},
      {reply(table(1)), "Insufficient JPL samples"},
      {reply(""), "Insufficient JPL samples"},
      {reply(row(t0) + row(t0 + 3601)), "ok:2"},
      {reply(row(t0) + row(t0 + 3602)), kOutOfRange},
      {reply(row(t0) + row(t0)), kOutOfRange},
      {reply(row(t0) + row(t0 - 3600)), kOutOfRange},
      {reply(one + "\r\n  \n" + row(t0 + 3600)), "ok:2"},
      // A row without its trailing comma still has eight fields.
      {reply(one.substr(0, one.rfind(',')) + "\n" + row(t0 + 3600)), "ok:2"},
      {reply("2460000.5, date, 1, 2, 3, 4, 5\n" + one), "Invalid JPL vector row"},
      {reply("2460000.5, date, 1, 2, 3, 4, 5, 1.0e,\n"), "Invalid JPL number"},
      {reply("2460000.5, date, 1, 2, 3, 4, 5, 1 0,\n"), "Invalid JPL number"},
      {reply("2460000.5, date, 1, 2, 3, 4, 5, nan,\n"), "Invalid JPL number"},
      {reply("2460000.5, date, 1, 2, 3, 4, 5, 1e999,\n"), "Invalid JPL number"},
      {reply("2460000.5, date, 1, 2, 3, 4, 5, 0x10,\n"), "Invalid JPL number"},
      {reply("2460000.5, date, 1, 2, 3, 4, 5, ,\n"), "Invalid JPL number"},
      {reply(row(t0, 2e11, 1000.0) + row(t0 + 3600, -2e11, -1000.0)), "ok:2"},
      {reply(row(t0, 2.0000001e11) + row(t0 + 3600)), kOutOfRange},
      {reply(row(t0, 1.5e8, 1000.0001) + row(t0 + 3600)), kOutOfRange},
      {json{{"error", nullptr}, {"result", reply(table(3))["result"]}}, "JPL could not supply this ephemeris"},
      {json{{"signature", 1}}, "Missing JPL result"},
      {json{{"result", 5}}, "Missing JPL result"},
      {json::array(), "Missing JPL result"},
      {reply(table(3), "Reference frame : ICRF\nOutput units    : KM-S\nCenter body name: Earth (399)\n"),
       "Unexpected JPL frame, origin or units"},
      {json{{"result", kHeader + table(3)}}, "Missing ephemeris table"},
      {json{{"result", kHeader + "$$SOE\n" + table(3)}}, "ok:3"},
      {json{{"result", kHeader + "$$SOE\n" + table(2) + "$$SOE\n" + "garbage\n"}}, "ok:2"},
      {json{{"result", kHeader + "$$SOE\n" + table(2) + "$$EOE\ngarbage\n"}}, "ok:2"},
  };
  // The reply is cut to 400 characters so that a failing case with dozens of rows stays readable.
  for (const auto& c : cases) EXPECT_EQ(parsed(c.reply), c.expected) << c.reply.dump().substr(0, 400);
}

TEST(HorizonsVectors, SamplesCarryUnixTimeAndVectors) {
  auto samples = parse_horizons_vectors(reply("2451544.500000000, A.D. 2000-Jan-01, 1.5E+08, -2, 3, 4, -5, +6.5,\n"
                                              "2451544.541666667, A.D. 2000-Jan-01, 1, 2, 3, 4, 5, 6,\n"));
  ASSERT_TRUE(samples.ok()) << samples.error();
  // Julian date 2451544.5 less 2440587.5 is 10'957 days, and times 86'400 that is 946'684'800. The
  // dump also pins the key order and the reading of a signed "+6.5".
  EXPECT_EQ((*samples)[0].dump(), R"({"p":[150000000.0,-2.0,3.0],"t":946684800.0,"v":[4.0,-5.0,6.5]})");
  // Nine decimals of a day resolve to about 0.09 milliseconds, so the hour cannot come out exact
  // and a millisecond is allowed.
  EXPECT_NEAR((*samples)[1]["t"].get<double>(), 946'688'400.0, 1e-3);
}

// A real Horizons result: astroquery's test data, a vectors table in AU-D.
TEST(HorizonsVectors, RealHorizonsResult) {
  const std::filesystem::path file =
      "/usr/lib/python3/dist-packages/astroquery/jplhorizons/tests/data/ceres_vectors.txt";
  // A missing file fails the test rather than skipping it.
  ASSERT_TRUE(std::filesystem::exists(file)) << "python3-astroquery is installed by scripts/setup-debian.sh";
  std::stringstream text;
  text << std::ifstream(file).rdbuf();
  std::string result = text.str();
  // The untouched file is refused for its units, before its rows matter.
  EXPECT_EQ(parsed(json{{"result", result}}), "Unexpected JPL frame, origin or units");
  const auto units = result.find("AU-D");
  ASSERT_NE(units, std::string::npos);
  // Changing just the units text gets the same file past the header check. The different error
  // that follows shows the table itself was reached and held too few samples.
  result.replace(units, 4, "KM-S");
  EXPECT_EQ(parsed(json{{"result", result}}), "Insufficient JPL samples");
}
