// NOAA SWPC time series ("mag", "wind", "kp", "xray", "kp3h") and the
// WSA-Enlil model series ("enlil").
#include <algorithm>
#include <utility>
#include <vector>

#include "feeds/normalize/families.hpp"
#include "feeds/normalize/values.hpp"

namespace corvane::feeds {

namespace {

// One output column: the name written, the provider's member it is read from, and the range handed
// to number_or_null.
struct Measure {
  const char* name;
  const char* provider;
  double lower, upper;
};

constexpr Measure kMag[] = {{"bx", "bx_gsm", -200, 200},
                            {"by", "by_gsm", -200, 200},
                            {"bz", "bz_gsm", -200, 200},
                            {"bt", "bt", 0, 300}};
constexpr Measure kWind[] = {{"speed", "proton_speed", 100, 5000},
                             {"density", "proton_density", 0, 1000},
                             {"temperature", "proton_temperature", 0, 1e9}};
constexpr Measure kKp[] = {{"kp", "estimated_kp", 0, 9}};
constexpr Measure kXray[] = {{"flux", "flux", 0, 1}};

// When a series is longer than this, the newest rows stay.
constexpr std::size_t kMaxSeriesRows = 1501;
constexpr std::size_t kMaxEnlilPoints = 10'080;
constexpr std::int64_t kThreeHours = 10'800;
constexpr std::int64_t kWeek = 604'800;

// Strict on both flags: a row whose "active" is not a boolean true, or whose quality is not the
// integer 0, is dropped.
bool quality_row(const JsonNode& row) {
  const JsonNode& active = member(row, "active");
  const JsonNode& quality = member(row, "overall_quality");
  return active.is_boolean() && active.get<bool>() && quality.is_number_integer() &&
         quality.get<std::int64_t>() == 0;
}

// Lenient on the contamination flag, unlike quality_row: only a boolean true excludes the row, and
// a value of another kind counts as not contaminated. The key must stay spelled exactly as it is
// looked up here.
bool long_wave_xray_row(const JsonNode& row) {
  const JsonNode& energy = member(row, "energy");
  const JsonNode& contaminated = member(row, "electron_contaminaton");
  const bool is_contaminated = contaminated.is_boolean() && contaminated.get<bool>();
  return energy.is_string() && energy.text() == "0.1-0.8nm" && !is_contaminated;
}

// Taking the table by reference to array lets N be deduced, so a new measure needs only a new
// table entry.
template <std::size_t N>
json build_row(const JsonNode& row, std::int64_t t, const Measure (&measures)[N]) {
  json out = json::object();
  out["t"] = static_cast<std::uint64_t>(t);
  for (const Measure& m : measures) out[m.name] = number_or_null(row, m.provider, m.lower, m.upper);
  return out;
}

}  // namespace

// Filters the recent rows by kind, orders them, removes repeated times and builds records from
// what is left.
Result<json> normalize_time_series(SeriesKind kind, const JsonNode& document, std::uint64_t now) {
  auto selected = select_recent_rows(document, now);
  if (!selected.ok()) return fail(selected.error());
  // Order and thin out first, so only the rows that stay are built.
  std::vector<std::pair<std::int64_t, const JsonNode*>> rows;
  for (const JsonNode* row : *selected) {
    // Kp rows pass unfiltered, X-ray rows go by energy band, and Mag and Wind share the quality
    // test.
    const bool kept = kind == SeriesKind::Kp     ? true
                      : kind == SeriesKind::Xray ? long_wave_xray_row(*row)
                                                 : quality_row(*row);
    // `valid` is not tested, so this relies on select_recent_rows handing over only rows with a
    // readable time_tag. normalize_kp3h relies on the same.
    if (kept) rows.emplace_back(parse_utc_seconds(member(*row, "time_tag")).seconds, row);
  }
  if (rows.empty()) return fail("No recent valid observations");
  // The sort has to be stable: std::unique keeps the first of equal neighbours, which is the first
  // in the document only if ties kept their order.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Of several rows with one time, the first in document order stays.
  rows.erase(std::unique(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
             rows.end());
  // For 2000 distinct times, 499 are skipped from the old end and 1501 remain.
  const std::size_t drop = rows.size() > kMaxSeriesRows ? rows.size() - kMaxSeriesRows : 0;
  json out = json::array();
  for (std::size_t i = drop; i < rows.size(); ++i) {
    const auto& [t, row] = rows[i];
    // The tables differ in length and so in type, which is why each kind needs its own call
    // instead of one table variable.
    switch (kind) {
      case SeriesKind::Mag: out.push_back(build_row(*row, t, kMag)); break;
      case SeriesKind::Wind: out.push_back(build_row(*row, t, kWind)); break;
      case SeriesKind::Kp: out.push_back(build_row(*row, t, kKp)); break;
      case SeriesKind::Xray: out.push_back(build_row(*row, t, kXray)); break;
    }
  }
  return out;
}

// Rows are kept in the order they were selected, without sorting or removing repeats, and the
// result may be empty.
Result<json> normalize_kp3h(const JsonNode& document, std::uint64_t now) {
  auto selected = select_recent_rows(document, now);
  if (!selected.ok()) return fail(selected.error());
  json out = json::array();
  for (const JsonNode* row : *selected) {
    const std::int64_t t = parse_utc_seconds(member(*row, "time_tag")).seconds;
    // At 12:00 an interval that began at 09:00 has just ended and is kept; one begun a minute
    // later is skipped.
    if (wide_int(t) + kThreeHours > wide_int(now)) continue;  // interval not ended yet
    json r = json::object();
    // "t" is the end of the interval, three hours after the provider's tag; the tag itself goes to
    // "start".
    r["t"] = static_cast<std::uint64_t>(t + kThreeHours);
    r["start"] = static_cast<std::uint64_t>(t);
    r["kp"] = number_or_null(*row, "Kp", 0, 9);
    out.push_back(std::move(r));
  }
  return out;
}

Result<json> normalize_enlil(const JsonNode& document, std::uint64_t now) {
  if (!document.is_array()) return fail("Invalid NOAA model series");
  std::vector<json> points;
  for (const JsonNode& row : document) {
    const UtcSeconds t = parse_utc_seconds(member(row, "time_tag"));
    if (!t.valid) continue;
    const wide_int tw = t.seconds, nw = now;
    // Half-open: exactly one week back is kept, exactly one week ahead is not.
    if (tw < nw - kWeek || tw >= nw + kWeek) continue;
    json p = json::object();
    p["t"] = static_cast<std::uint64_t>(t.seconds);
    p["speed"] = number_or_null(row, "v_r", 0, 5000);
    p["density"] = number_or_null(row, "earth_particles_per_cm3", 0, 1000);
    points.push_back(std::move(p));
  }
  sort_ascending_by_t(points);
  // The cut takes points from the late end, the opposite of normalize_time_series, which drops its
  // oldest rows.
  if (points.size() > kMaxEnlilPoints) points.resize(kMaxEnlilPoints);
  json out = json::object();
  // This is the time of normalising, not one read from the document. An empty list of points is
  // still a success.
  out["t"] = now;
  out["points"] = json(std::move(points));
  out["source"] = "NOAA WSA-Enlil Earth time series";
  out["trajectory"] = nullptr;
  return out;
}

}  // namespace corvane::feeds
