#pragma once
// "result.json" written piece by piece, on one line without blanks: the head,
// the "regions" array, then the "contours" array. Numbers other than integers
// use the g form with 10 significant digits; a value that is not finite is
// written as null, so the document stays valid JSON.

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "FieldStatistics.hpp"

namespace holetrace {

struct ResultHead {
  std::int64_t aiaTime = 0;
  std::int64_t hmiTime = 0;
  std::int32_t aiaQuality = 0;  // written as the unsigned number with the same bits
  std::int32_t hmiQuality = 0;
  double carrington = 0;        // degrees
};

// One accepted region; angles in degrees, points without the closing repeat.
struct RegionContour {
  std::uint32_t label = 0;
  double areaMm2 = 0;
  double longitude = 0;
  double latitude = 0;
  std::vector<std::pair<double, double>> points;  // (longitude, latitude)
};

// %.10g, or "null" when the value is not finite.
std::string formatNumber(double value);

class ResultWriter {
public:
  explicit ResultWriter(std::ostream& out) : out_(out) {}

  // Everything up to and including ,"regions":[
  void head(const ResultHead& head);
  void region(const LabelFieldStats& stats);
  // ],"contours":[
  void beginContours();
  // The ring is closed here by repeating its first point.
  void contour(const RegionContour& contour);
  // ]} and a line feed, then a flush.
  void end();

private:
  void number(double value);
  std::ostream& out_;
  bool firstRegion_ = true;
  bool firstContour_ = true;
};

}  // namespace holetrace
