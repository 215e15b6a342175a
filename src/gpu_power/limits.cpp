#include "gpu_power/limits.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cfenv>

namespace corvane::gpu_power {

namespace {
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
}  // namespace

double first_target(double default_limit, double min_limit) {
  // nearbyint follows the rounding mode, which is to-nearest-even unless
  // someone changed it; std::round would send halves away from zero.
  const int mode = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double share = std::nearbyint(default_limit * 0.87);
  std::fesetround(mode);
  return std::max(std::ceil(min_limit), share);
}

double reduction_step(double default_limit) { return std::max(1.0, std::ceil(default_limit * 0.03)); }

std::vector<std::string> split_row(std::string_view row) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (row[i] != ',') continue;
    fields.emplace_back(row.substr(start, i - start));
    std::size_t next = i + 1;
    while (next < row.size() && blank(row[next])) ++next;
    start = next;
    i = next - 1;
  }
  fields.emplace_back(row.substr(start));
  return fields;
}

std::vector<std::string> output_rows(std::string_view output) {
  std::vector<std::string> rows;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string_view::npos) end = output.size();
    std::string_view line = output.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    rows.emplace_back(line);
    start = end + 1;
  }
  return rows;
}

bool is_gpu_uuid(std::string_view text) {
  if (text.size() != 40) return false;
  if (!(text[0] == 'G' || text[0] == 'g') || !(text[1] == 'P' || text[1] == 'p') ||
      !(text[2] == 'U' || text[2] == 'u') || text[3] != '-')
    return false;
  return std::all_of(text.begin() + 4, text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
  });
}

std::optional<double> parse_decimal(std::string_view text) {
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  if (text.front() == '+') text.remove_prefix(1);
  // Digits, one full stop, an exponent: from_chars reads no "inf", hex or locale forms here.
  if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.' ||
                        text.front() == '-'))
    return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string watts_text(double watts) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, watts);
  if (ec != std::errc()) return "0";
  return std::string(buffer, end);
}

}  // namespace corvane::gpu_power
