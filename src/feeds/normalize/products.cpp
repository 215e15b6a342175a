// NOAA SWPC products: "scales", "alerts", "forecast" and "regions".
#include <string>
#include <vector>

#include "feeds/normalize/families.hpp"
#include "feeds/normalize/values.hpp"

namespace corvane::feeds {

namespace {

// Counts entries read, not entries kept: a usable alert at index 200 or later is never looked at.
constexpr std::size_t kAlertsRead = 200;
constexpr std::size_t kAlertMessageChars = 500;
// An issue time may lie up to 60 seconds ahead of now, and up to an hour behind it.
constexpr std::int64_t kAlertLead = 60;
constexpr std::int64_t kAlertAge = 3600;
constexpr std::size_t kForecastRows = 24;
// 259'200 seconds are three days; the region age below, 604'800, is seven.
constexpr std::int64_t kForecastAhead = 259'200;
constexpr std::int64_t kRegionAge = 604'800;
constexpr std::size_t kMaxRegions = 512;

// "Scale": an optional '+', then decimal digits forming a level below 6.
bool scale_level(const JsonNode& holder, unsigned& level) {
  // `level` is written only on success, so a caller's value survives a false return.
  const JsonNode& scale = member(holder, "Scale");
  if (!scale.is_string()) return false;
  std::string_view s = scale.text();
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  unsigned v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + unsigned(c - '0');
    // Stopping above 255 keeps the accumulator small, so a very long run of digits cannot wrap
    // round to a valid level. Leading zeros are harmless: "003" gives 3.
    if (v > 255) return false;
  }
  if (v >= 6) return false;
  level = v;
  return true;
}

// Used for the S and R scales, where an unreadable level becomes null; an unreadable G level fails
// the whole document.
json level_or_null(const JsonNode& day, const char* name) {
  unsigned level = 0;
  return scale_level(member(day, name), level) ? json(level) : json(nullptr);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The lines holding a warning, a validity start or a validity end.
std::string alert_message(std::string_view message) {
  std::string joined;
  std::size_t pos = 0;
  bool first = true;
  // The `<=` admits one last, possibly empty, line at the end of the text. Setting pos to end + 1
  // then moves past the size and ends the loop.
  while (pos <= message.size()) {
    std::size_t end = message.find('\n', pos);
    if (end == std::string::npos) end = message.size();
    std::string_view line(message.data() + pos, end - pos);
    // A '\r' is dropped only where a '\n' follows it; one that ends the whole message is kept.
    if (!line.empty() && line.back() == '\r' && end < message.size()) line.remove_suffix(1);
    if (line.find("WARNING:") != line.npos || line.find("Valid Until:") != line.npos ||
        line.find("Valid From:") != line.npos) {
      if (!first) joined += " \u00B7 ";
      joined += line;
      first = false;
    }
    pos = end + 1;
  }
  // Keep the first 500 code points; continuation bytes do not count.
  std::size_t chars = 0;
  for (std::size_t i = 0; i < joined.size(); ++i) {
    if ((static_cast<unsigned char>(joined[i]) & 0xC0) == 0x80) continue;
    // Here `i` is the first byte of code point 501, so the cut falls between characters and never
    // inside a UTF-8 sequence. The separator counts as three code points although it takes four
    // bytes.
    if (chars == kAlertMessageChars) {
      joined.resize(i);
      break;
    }
    ++chars;
  }
  return joined;
}

}  // namespace

// Needs a date text, a time text and a valid G level. A date and time that are present but do not
// parse together only make "t" null.
Result<json> normalize_scales(const JsonNode& document) {
  const JsonNode& day = member(document, "0");
  const JsonNode& date = member(day, "DateStamp");
  if (!date.is_string()) return fail("Missing date");
  const JsonNode& time = member(day, "TimeStamp");
  if (!time.is_string()) return fail("Missing time");
  unsigned g = 0;
  if (!scale_level(member(day, "G"), g)) return fail("Invalid G scale");
  const UtcSeconds t =
      parse_utc_text(std::string(date.text()) + "T" + std::string(time.text()) + "Z");
  json out = json::object();
  out["t"] = t.valid ? json(static_cast<std::uint64_t>(t.seconds)) : json(nullptr);
  out["g"] = g;
  out["s"] = level_or_null(day, "S");
  out["r"] = level_or_null(day, "R");
  return out;
}

// Only a document that is not an array fails. Unusable entries are skipped, the rest keep document
// order, and an empty array is a normal result.
Result<json> normalize_alerts(const JsonNode& document, std::uint64_t now) {
  if (!document.is_array()) return fail("Invalid NOAA alerts");
  json out = json::array();
  const std::size_t n = std::min(document.size(), kAlertsRead);
  for (std::size_t i = 0; i < n; ++i) {
    const JsonNode& alert = document[i];
    const JsonNode& id = member(alert, "product_id");
    const JsonNode& issued = member(alert, "issue_datetime");
    if (!id.is_string() || !issued.is_string()) continue;
    // Works on a copy: "2024-05-10 12:00:00" becomes "2024-05-10T12:00:00Z" before it is parsed.
    std::string stamp = issued.get<std::string>();
    for (char& c : stamp)
      if (c == ' ') c = 'T';
    const UtcSeconds t = parse_utc_text(stamp + "Z");
    if (!t.valid) continue;
    const JsonNode& message = member(alert, "message");
    if (!message.is_string()) continue;
    const std::string_view pid = id.text();
    const std::string_view text = message.text();
    // The length is tested first, which makes the fixed indexes into `pid` valid here and below.
    if (pid.size() != 4 || pid[0] != 'K' || pid[3] != 'W') continue;
    // This also guarantees that alert_message finds at least one line to keep.
    if (text.find("WARNING:") == std::string_view::npos) continue;
    int k = -1;
    // "K05W" gives 5 and "K+7W" gives 7. Any other middle pair leaves k at -1, which the range
    // test refuses.
    if (is_digit(pid[1]) && is_digit(pid[2])) k = (pid[1] - '0') * 10 + (pid[2] - '0');
    else if (pid[1] == '+' && is_digit(pid[2])) k = pid[2] - '0';
    if (k < 5 || k > 9) continue;
    const wide_int tw = t.seconds, nw = now;
    // With now at 12:00:00, issue times from 11:00:00 to 12:01:00 pass, both included.
    if (tw > nw + kAlertLead) continue;
    if (nw > tw && nw - tw > kAlertAge) continue;
    json r = json::object();
    r["id"] = pid;
    r["t"] = static_cast<std::uint64_t>(t.seconds);
    // Kp 5 to 9 maps to G1 to G5.
    r["g"] = k - 4;
    r["message"] = alert_message(text);
    out.push_back(std::move(r));
  }
  return out;
}

Result<json> normalize_forecast(const JsonNode& document, std::uint64_t now) {
  if (!document.is_array()) return fail("Invalid forecast");
  json out = json::array();
  for (const JsonNode& row : document) {
    // Tested before each row, so the first 24 usable rows in document order are kept; nothing is
    // sorted here.
    if (out.size() == kForecastRows) break;
    const JsonNode& observed = member(row, "observed");
    if (!observed.is_string() || observed.text() != "predicted") continue;
    const UtcSeconds t = parse_utc_seconds(member(row, "time_tag"));
    if (!t.valid) continue;
    const wide_int tw = t.seconds, nw = now;
    // Half-open window: a row at exactly now is kept, one exactly three days ahead is not.
    if (tw < nw || tw >= nw + kForecastAhead) continue;
    json r = json::object();
    r["t"] = static_cast<std::uint64_t>(t.seconds);
    // A kp that cannot be used leaves a null in the row, so the time step is still present.
    r["kp"] = number_or_null(row, "kp", 0, 9);
    out.push_back(std::move(r));
  }
  return out;
}

Result<json> normalize_regions(const JsonNode& document, std::uint64_t now) {
  if (!document.is_array()) return fail("Invalid solar region catalog");
  std::vector<json> records;
  for (const JsonNode& row : document) {
    const JsonNode& date = member(row, "observed_date");
    if (!date.is_string()) continue;
    // The report gives a day only, so it is placed at midnight UTC; "timePrecision" below tells
    // readers not to trust the hour.
    const UtcSeconds t = parse_utc_text(std::string(date.text()) + "T00:00:00Z");
    if (!t.valid) continue;
    const wide_int tw = t.seconds, nw = now;
    // Age counts from that midnight. With now at noon on 10 May, 4 May is the oldest day accepted:
    // 3 May plus seven days is midnight on 10 May, already past.
    if (tw > nw || nw > tw + kRegionAge) continue;
    json r = json::object();
    r["t"] = static_cast<std::uint64_t>(t.seconds);
    r["date"] = date.text();
    const JsonNode& region = member(row, "region");
    r["region"] = is_non_negative_integer(region) ? json(non_negative_integer(region)) : json(nullptr);
    r["location"] = text_or_null(row, "location");
    r["area"] = number_or_null(row, "area", 0, 100'000);
    const JsonNode& spots = member(row, "number_spots");
    r["spots"] = is_non_negative_integer(spots) ? json(non_negative_integer(spots)) : json(nullptr);
    r["magneticClass"] = text_or_null(row, "mag_class");
    r["timePrecision"] = "day";
    r["source"] = "NOAA solar region daily report";
    records.push_back(std::move(r));
  }
  sort_ascending_by_t(records);
  // The order is ascending, so the surplus at the front is the oldest: of 600 records, the first
  // 88 are skipped and 512 remain.
  const std::size_t drop = records.size() > kMaxRegions ? records.size() - kMaxRegions : 0;
  json out = json::array();
  for (std::size_t i = drop; i < records.size(); ++i) out.push_back(std::move(records[i]));
  return out;
}

}  // namespace corvane::feeds
