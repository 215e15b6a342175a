/*
 * Pins the exact JSON text the writer streams, along with the number format and the ratios behind
 * it. The calls follow the document: head, regions, beginContours, contours, end. Whole strings
 * are compared, so key order, commas and the final newline all count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "ResultWriter.hpp"

using namespace solarimage;
using namespace holetrace;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Ten significant digits: 1234567891 still fits plainly, while an eleventh digit switches to an
// exponent and is rounded away. Small values switch between 1e-4 and 1e-5. JSON has no NaN or
// infinity, hence null.
TEST(FormatNumber, GeneralFormWithTenDigitsAndNullForNonFinite) {
  const struct {
    double value;
    const char* text;
  } rows[] = {
      {0.00001234, "1.234e-05"},
      {0.0001234, "0.0001234"},
      {1234567891234.0, "1.234567891e+12"},
      {1234567891.0, "1234567891"},
      {12345678912.0, "1.234567891e+10"},
      {100.0, "100"},
      {0.5, "0.5"},
      {-2.25, "-2.25"},
      {1.0 / 3.0, "0.3333333333"},
      {123.25, "123.25"},
      {0.0, "0"},
      {kNaN, "null"},
      {kInf, "null"},
      {-kInf, "null"},
  };
  for (const auto& row : rows) EXPECT_EQ(formatNumber(row.value), row.text) << row.text;
}

// Neighbouring arguments share a type, so a swapped pair still compiles; keep the order of counts,
// then sums.
LabelFieldStats stats(std::uint32_t label, std::uint32_t pixels, std::uint32_t usable, std::uint32_t limb,
                      double sum, double sumAbs, double radial, double radialAbs) {
  LabelFieldStats s;
  s.label = label;
  s.pixels = pixels;
  s.usable = usable;
  s.limbExcluded = limb;
  s.sumLOS = sum;
  s.sumAbsLOS = sumAbs;
  s.sumRadialWeighted = radial;
  s.sumAbsRadialWeighted = radialAbs;
  return s;
}

TEST(ResultWriter, WholeDocumentInKeyOrderOnOneLine) {
  std::ostringstream out;
  ResultWriter w(out);
  ResultHead head;
  head.aiaTime = 1714564800;
  head.hmiTime = -5;
  // Quality words are printed as unsigned 32-bit values, so -1 becomes 4294967295, whereas the
  // negative time above keeps its sign.
  head.aiaQuality = -1;
  head.hmiQuality = 1073741824;
  head.carrington = 0.00001234;
  w.head(head);
  // The mean divides by usable, not pixels: -40 / 4 = -10. The imbalances drop the sign: 40 / 80 =
  // 0.5 and 20 / 60 = 0.3333333333.
  w.region(stats(2, 10, 4, 3, -40, 80, -20, 60));
  w.region(stats(3, 5, 2, 0, 0, 7, 0, 3));       // field sums to 0
  w.region(stats(4294967295u, 1, 0, 1, 0, 0, 0, 0));  // nothing usable
  w.beginContours();
  RegionContour c;
  c.label = 2;
  c.areaMm2 = 1234.5;
  c.longitude = -10.5;
  c.latitude = 20;
  // The writer closes the ring by repeating the first point, so three points here become four in
  // the output.
  c.points = {{1, 2}, {3, 4}, {5, 6}};
  w.contour(c);
  // The contour is reused, so longitude and latitude carry over from the first one.
  c.label = 7;
  c.areaMm2 = kNaN;
  c.points = {{0.1, 0.2}, {0.3, 0.4}, {0.5, 0.6}, {0.7, 0.8}};
  w.contour(c);
  w.end();
  EXPECT_EQ(out.str(),
            "{\"aiaTime\":1714564800,\"hmiTime\":-5,\"aiaQuality\":4294967295,\"hmiQuality\":1073741824,"
            "\"carrington\":1.234e-05,\"regions\":["
            "{\"label\":2,\"pixels\":10,\"usable\":4,\"limbExcluded\":3,\"meanLOS\":-10,\"fluxImbalanceLOS\":0.5,"
            "\"fluxImbalanceRadialAreaWeighted\":0.3333333333},"
            "{\"label\":3,\"pixels\":5,\"usable\":2,\"limbExcluded\":0,\"meanLOS\":0,\"fluxImbalanceLOS\":0,"
            "\"fluxImbalanceRadialAreaWeighted\":0},"
            "{\"label\":4294967295,\"pixels\":1,\"usable\":0,\"limbExcluded\":1,\"meanLOS\":null,"
            "\"fluxImbalanceLOS\":null,\"fluxImbalanceRadialAreaWeighted\":null}"
            "],\"contours\":["
            "{\"label\":2,\"areaMm2\":1234.5,\"longitude\":-10.5,\"latitude\":20,\"points\":[[1,2],[3,4],[5,6],[1,2]]},"
            "{\"label\":7,\"areaMm2\":null,\"longitude\":-10.5,\"latitude\":20,"
            "\"points\":[[0.1,0.2],[0.3,0.4],[0.5,0.6],[0.7,0.8],[0.1,0.2]]}"
            "]}\n");
}

TEST(ResultWriter, EmptyArraysAndNonFiniteCarrington) {
  std::ostringstream out;
  ResultWriter w(out);
  ResultHead head;
  head.carrington = kNaN;
  w.head(head);
  // With no region written, this must still open and close the regions array before contours
  // starts.
  w.beginContours();
  w.end();
  EXPECT_EQ(out.str(),
            "{\"aiaTime\":0,\"hmiTime\":0,\"aiaQuality\":0,\"hmiQuality\":0,\"carrington\":null,"
            "\"regions\":[],\"contours\":[]}\n");
}

TEST(ResultWriter, MeasuresNullOnlyWhereTheirDenominatorIsZero) {
  // Usable pixels whose |B| sums to 0: the mean exists, both ratios do not.
  const LabelFieldStats s = stats(2, 3, 3, 0, 0, 0, 0, 0);
  // The mean divides by the 3 usable pixels and gives 0; the ratios would divide by a zero sum and
  // give NaN, which formatNumber turns into null.
  EXPECT_EQ(meanLOS(s), 0);
  EXPECT_TRUE(std::isnan(fluxImbalanceLOS(s)));
  EXPECT_TRUE(std::isnan(fluxImbalanceRadialAreaWeighted(s)));
}

}  // namespace
