// Coronal-hole catalogues: HEK ("holes") and Helioviewer ("holesHv").
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "feeds/normalize/families.hpp"
#include "feeds/normalize/values.hpp"

namespace corvane::feeds {

namespace {

// Four points are the least a ring can have when it repeats its first vertex at the end: a
// triangle plus the closing point. Only the count is tested.
constexpr std::size_t kMinPoints = 4;
constexpr std::size_t kMaxPoints = 4096;
constexpr std::size_t kMaxHoles = 128;
// Exclusive limit in bytes: an id of 511 bytes passes, one of 512 does not.
constexpr std::size_t kMaxArchiveId = 512;
// 1'209'600 seconds are 14 days.
constexpr std::int64_t kHoleAge = 1'209'600;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A value of another kind compares as false, so a JSON boolean true does not match the text
// "true".
bool text_is(const JsonNode& v, std::string_view expected) {
  return v.is_string() && v.text() == expected;
}

// A decimal floating-point word; a single leading '+' is allowed.
bool read_double(std::string_view word, double& out) {
  // std::from_chars takes a leading '-' but no '+', so the plus is stripped here. The second sign
  // test keeps "+-5" from being read as -5.
  if (!word.empty() && word.front() == '+') {
    word.remove_prefix(1);
    if (!word.empty() && (word.front() == '+' || word.front() == '-')) return false;
  }
  if (word.empty()) return false;
  const char* end = word.data() + word.size();
  // The end pointer must be reached, so "12abc" is refused although its first digits parse. Words
  // such as "inf" and "nan" do parse, which is why read_boundary tests std::isfinite afterwards.
  auto [ptr, ec] = std::from_chars(word.data(), end, out);
  return ec == std::errc() && ptr == end;
}

// "POLYGON((lon lat,lon lat,...))" into [lon, lat] pairs; false when unreadable.
bool read_boundary(const JsonNode& value, json& points) {
  if (!value.is_string()) return false;
  std::string_view s = value.text();
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  constexpr std::string_view kOpen = "POLYGON((", kClose = "))";
  // The opening has 9 characters and the closing 2, so 11 is the shortest text holding both and
  // the length computed next cannot wrap. "POLYGON(())" passes here and fails below, since its
  // only piece holds no numbers.
  if (s.size() < 11 || !s.starts_with(kOpen) || !s.ends_with(kClose)) return false;
  s = s.substr(kOpen.size(), s.size() - kOpen.size() - kClose.size());

  points = json::array();
  std::size_t pos = 0;
  while (true) {
    const std::size_t comma = s.find(',', pos);
    const std::string_view piece = s.substr(pos, comma == s.npos ? s.npos : comma - pos);
    double numbers[2] = {0, 0};
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < piece.size()) {
      while (i < piece.size() && is_space(piece[i])) ++i;
      if (i == piece.size()) break;
      std::size_t j = i;
      while (j < piece.size() && !is_space(piece[j])) ++j;
      double v = 0;
      if (!read_double(piece.substr(i, j - i), v)) return false;
      // A third number, such as a height, refuses the whole boundary; the test also keeps the
      // write below inside the two-element array.
      if (count == 2) return false;
      numbers[count++] = v;
      i = j;
    }
    // An empty piece, as in "1 2,,3 4" or after a trailing comma, has a count of 0 and ends here.
    if (count != 2) return false;
    const double lon = numbers[0], lat = numbers[1];
    // The limits themselves are allowed. One bad vertex refuses the ring, because leaving it out
    // would change the outline.
    if (!std::isfinite(lon) || std::fabs(lon) > 180 || !std::isfinite(lat) || std::fabs(lat) > 90) return false;
    // Tested before the push, so 4096 points are accepted and one more refuses the boundary
    // instead of cutting it short.
    if (points.size() == kMaxPoints) return false;
    points.push_back(json::array({lon, lat}));
    if (comma == s.npos) break;
    pos = comma + 1;
  }
  return points.size() >= kMinPoints;
}

// Fills `end` and `points` for hole_record. On false, `points` may already hold part of a ring and
// must not be used. The text and time tests come first, so most of the parsing work is spent on
// events that passed them.
bool usable_event(const JsonNode& event, std::uint64_t now, std::int64_t& end, json& points) {
  if (!text_is(member(event, "event_type"), "CH")) return false;
  if (!text_is(member(event, "obs_observatory"), "SDO") || !text_is(member(event, "obs_instrument"), "AIA"))
    return false;
  if (text_is(member(event, "event_testflag"), "true")) return false;
  if (!text_is(member(event, "frm_name"), "Vorstal")) return false;
  const UtcSeconds e = parse_utc_seconds(member(event, "event_endtime"));
  if (!e.valid) return false;
  const wide_int ew = e.seconds, nw = now;
  // Both ends of the window count: with now = 1'715'342'400, an end time of 1'714'132'800 is still
  // accepted and one second earlier is not.
  if (ew > nw || nw > ew + kHoleAge) return false;
  if (!read_boundary(member(event, "hgs_boundcc"), points)) return false;
  const JsonNode& id = member(event, "kb_archivid");
  if (!id.is_string() || id.text().size() >= kMaxArchiveId) return false;
  end = e.seconds;
  return true;
}

// Expects an event that usable_event accepted, since the id is copied without another check.
// Optional members that cannot be used become null and do not cost the record.
json hole_record(const JsonNode& event, std::int64_t end, json&& points, HoleSource source) {
  json out = json::object();
  out["id"] = to_json(member(event, "kb_archivid"));
  out["t"] = static_cast<std::uint64_t>(end);
  out["start"] = time_or_null(event, "event_starttime");
  out["points"] = std::move(points);
  const JsonNode& x = member(event, "hgs_x");
  const JsonNode& y = member(event, "hgs_y");
  const JsonNode& area = member(event, "area_atdiskcenter");
  out["longitude"] = is_finite_number(x) ? json(x.get<double>()) : json(nullptr);
  out["latitude"] = is_finite_number(y) ? json(y.get<double>()) : json(nullptr);
  // An area of zero is turned into null, whereas a longitude or latitude of zero is a real
  // position and stays.
  out["area"] = is_positive_finite_number(area) ? json(area.get<double>()) : json(nullptr);
  out["areaUnit"] = text_or_null(event, "area_unit");
  out["source"] = "HEK / Tarnell Vorstal / NASA SDO AIA";
  out["channel"] = text_or_null(event, "obs_channelid");
  out["clipped"] = text_is(member(event, "event_clippedspatial"), "T");
  out["classification"] = "observed";
  out["via"] = source == HoleSource::Hek ? "HEK registry" : "Helioviewer Events API";
  return out;
}

}  // namespace

Result<json> normalize_holes(HoleSource source, const JsonNode& document, std::uint64_t now) {
  const JsonNode& error = member(document, "error");
  if (error.is_string() && !error.text().empty()) return fail("HEK provider error");

  // The pointers refer into the document and copy nothing, so it has to stay alive until the
  // records are built.
  std::vector<const JsonNode*> events;
  if (source == HoleSource::Hek) {
    const JsonNode& result = member(document, "result");
    if (!result.is_array()) return fail("Invalid coronal-hole catalog");
    for (const JsonNode& e : result) events.push_back(&e);
  } else {
    if (!document.is_array()) return fail("Invalid coronal-hole catalog");
    for (const JsonNode& e : document) events.push_back(&member(e, "source"));
  }

  std::vector<json> records;
  for (const JsonNode* event : events) {
    std::int64_t end = 0;
    // Declared inside the loop, so points left by a refused event cannot reach the next one.
    json points;
    if (usable_event(*event, now, end, points)) records.push_back(hole_record(*event, end, std::move(points), source));
  }
  // A catalogue with nothing usable is a failure, not an empty array, so the caller can tell it
  // from a successful result.
  if (records.empty()) return fail("No usable SDO coronal-hole boundaries returned; last observations retained");
  // Sorting newest first has to come before the cut, so that the resize drops the oldest holes.
  sort_descending_by_t(records);
  if (records.size() > kMaxHoles) records.resize(kMaxHoles);
  json out = json::array();
  for (json& r : records) out.push_back(std::move(r));
  return out;
}

}  // namespace corvane::feeds
