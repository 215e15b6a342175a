/*
 * Writes the JSON text straight to the stream as each piece arrives. Nothing here enforces the
 * order: head, the regions, beginContours, the contours, then end. Two flags remember whether an
 * array already has an element, so that commas fall only between elements. A run that stops midway
 * leaves an incomplete document in the stream.
 */
#include "ResultWriter.hpp"

#include <cmath>
#include <cstdio>

namespace holetrace {

using namespace solarimage;

std::string formatNumber(double value)
{
  if (!std::isfinite(value)) return "null";
  // The longest result, such as -1.234567891e-308, takes 17 characters and the terminator, so 32
  // bytes are enough.
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

void ResultWriter::number(double value) { out_ << formatNumber(value); }

void ResultWriter::head(const ResultHead& h)
{
  // The casts turn a quality of -1 into 4294967295.
  out_ << "{\"aiaTime\":" << h.aiaTime << ",\"hmiTime\":" << h.hmiTime
       << ",\"aiaQuality\":" << static_cast<std::uint32_t>(h.aiaQuality)
       << ",\"hmiQuality\":" << static_cast<std::uint32_t>(h.hmiQuality) << ",\"carrington\":";
  number(h.carrington);
  out_ << ",\"regions\":[";
}

void ResultWriter::region(const LabelFieldStats& s)
{
  if (!firstRegion_) out_ << ',';
  firstRegion_ = false;
  out_ << "{\"label\":" << s.label << ",\"pixels\":" << s.pixels << ",\"usable\":" << s.usable
       << ",\"limbExcluded\":" << s.limbExcluded << ",\"meanLOS\":";
  number(meanLOS(s));
  out_ << ",\"fluxImbalanceLOS\":";
  number(fluxImbalanceLOS(s));
  out_ << ",\"fluxImbalanceRadialAreaWeighted\":";
  number(fluxImbalanceRadialAreaWeighted(s));
  out_ << '}';
}

void ResultWriter::beginContours() { out_ << "],\"contours\":["; }

void ResultWriter::contour(const RegionContour& c)
{
  if (!firstContour_) out_ << ',';
  firstContour_ = false;
  out_ << "{\"label\":" << c.label << ",\"areaMm2\":";
  number(c.areaMm2);
  out_ << ",\"longitude\":";
  number(c.longitude);
  out_ << ",\"latitude\":";
  number(c.latitude);
  out_ << ",\"points\":[";
  auto point = [this](const std::pair<double, double>& p) {
    out_ << '[';
    number(p.first);
    out_ << ',';
    number(p.second);
    out_ << ']';
  };
  for (std::size_t i = 0; i < c.points.size(); ++i) {
    if (i) out_ << ',';
    point(c.points[i]);
  }
  // Points A, B, C are written as A, B, C, A. The test keeps front() from being called on an empty
  // vector, which is undefined.
  if (!c.points.empty()) {
    out_ << ',';
    point(c.points.front());
  }
  out_ << "]}";
}

void ResultWriter::end()
{
  out_ << "]}\n";
  // Flushing here brings a failed write into the stream's state, which runRegionExtractor tests
  // right after this call.
  out_.flush();
}

}  // namespace holetrace
