/*
 * Turns the text table inside a Horizons JSON reply into an array of samples. The reply's shape
 * and its frame, origin and units are checked first, then the rows between the table markers are
 * cut into fields, read as numbers, held against limits and dated in Unix seconds. The first fault
 * ends the parse with its sentence, so no partial table is returned. Fields are views into the
 * reply's own text, which must stay alive while a row is read.
 */
#include "space_view/horizons_vectors.hpp"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::space_view::ephemeris {

namespace {

constexpr double kMaxDistanceKm = 2e11;
constexpr double kMaxSpeedKmS = 1000.0;
constexpr double kMaxStepSeconds = 3601.0;
constexpr std::string_view kOutOfRange = "JPL vector outside supported range or missing samples";

std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// An optional sign, digits with an optional point, an optional exponent;
// finite. Read without the locale, so a desktop's decimal comma changes nothing.
std::optional<double> decimal(std::string_view s) {
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // The number proper starts after the sign, because from_chars does not accept a leading plus;
  // the sign is put back at the end.
  const std::size_t start = i;
  std::size_t mantissa_digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++mantissa_digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++mantissa_digits;
  }
  if (mantissa_digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++exponent_digits;
    if (exponent_digits == 0) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  double value = 0.0;
  // The scan above has already ruled out "inf", "nan" and trailing text; what can still fail here
  // is the range, as with 1e999.
  auto [end, error] = std::from_chars(s.data() + start, s.data() + s.size(), value);
  if (error != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) return std::nullopt;
  return negative ? -value : value;
}

// Unix seconds of a Julian date. A plain decimal is taken apart at its
// point so that the day fraction keeps its precision (a whole JD in one
// double is only good to some 40 microseconds).
double unix_seconds_of_jd(std::string_view text, double jd) {
  const auto point = text.find('.');
  if (text.empty() || text.front() == '-' || text.find_first_of("eE") != std::string_view::npos ||
      point == std::string_view::npos)
    return (jd - 2'440'587.5) * 86'400.0;
  // For "2440588.25" the whole part gives 1 day and the fraction 0.25 - 0.5, so 86,400 - 21,600 =
  // 64,800 s: 18:00 on 1 January 1970. The half day is taken off the fraction because Julian days
  // begin at noon.
  auto whole = decimal(text.substr(0, point));
  const std::string fraction = "0" + std::string(text.substr(point));
  auto part = decimal(fraction == "0." ? "0" : fraction);
  if (!whole || !part) return (jd - 2'440'587.5) * 86'400.0;
  return (*whole - 2'440'587.0) * 86'400.0 + (*part - 0.5) * 86'400.0;
}

// Empty fields are kept, so positions stay fixed: "a,,b," gives four fields, the second and the
// last empty.
std::vector<std::string_view> split_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  while (true) {
    const auto comma = line.find(',');
    fields.push_back(trim(line.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    line.remove_prefix(comma + 1);
  }
  return fields;
}

}  // namespace

Result<json> parse_horizons_vectors(const json& reply) {
  // Looked at before the result, so a reply carrying both counts as refused.
  if (reply.is_object() && reply.contains("error")) return fail("JPL could not supply this ephemeris");
  if (!reply.is_object() || !reply.contains("result") || !reply["result"].is_string())
    return fail("Missing JPL result");
  const std::string& text = reply["result"].get_ref<const std::string&>();
  if (text.find("ICRF") == std::string::npos || text.find("KM-S") == std::string::npos ||
      text.find("Sun (10)") == std::string::npos)
    return fail("Unexpected JPL frame, origin or units");
  const auto soe = text.find("$$SOE");
  if (soe == std::string::npos) return fail("Missing ephemeris table");
  std::string_view table(text);
  table.remove_prefix(soe + 5);
  // A marker that is not found yields npos, the largest value, so the nearer existing marker ends
  // the table; with neither, it runs to the end of the text.
  table = table.substr(0, std::min(table.find("$$EOE"), table.find("$$SOE")));

  json samples = json::array();
  double previous = 0.0;
  while (!table.empty()) {
    const auto end = table.find('\n');
    std::string_view line = table.substr(0, end);
    table.remove_prefix(end == std::string_view::npos ? table.size() : end + 1);
    line = trim(line);
    if (line.empty()) continue;
    const auto fields = split_fields(line);
    // More than eight fields are accepted, since a comma at the end of a row adds an empty ninth.
    if (fields.size() < 8) return fail("Invalid JPL vector row");
    double v[8];
    for (std::size_t i = 0; i < 8; ++i) {
      // Slot 1 of v stays unset, and nothing below may read it.
      if (i == 1) continue;  // the calendar date
      const auto number = decimal(fields[i]);
      if (!number) return fail("Invalid JPL number");
      v[i] = *number;
    }
    // Fields 2 to 4 are the position and 5 to 7 the velocity, each group with its own limit on
    // either side of zero.
    for (std::size_t i = 2; i < 8; ++i)
      if (std::fabs(v[i]) > (i < 5 ? kMaxDistanceKm : kMaxSpeedKmS)) return fail(std::string(kOutOfRange));
    const double t = unix_seconds_of_jd(fields[0], v[0]);
    // The slack only absorbs the rounding of the printed Julian date.
    if (!samples.empty() && (!(t > previous) || t - previous > kMaxStepSeconds + 1e-6))
      return fail(std::string(kOutOfRange));
    // Tested before the row is added: 73 samples pass, and a 74th row fails the whole reply.
    if (samples.size() == kMaxSamples) return fail("Too many JPL samples");
    samples.push_back(json{{"t", t}, {"p", {v[2], v[3], v[4]}}, {"v", {v[5], v[6], v[7]}}});
    previous = t;
  }
  if (samples.size() < 2) return fail("Insufficient JPL samples");
  return samples;
}

}  // namespace corvane::space_view::ephemeris
