/*
 * Decides whether a newly received aurora probability grid deserves a notice. The payload is
 * validated and decoded, then reduced to two things: how near the equator the oval reaches in each
 * hemisphere, and the best night cell of each country. These and the Kp level are compared with
 * the "aurora" entry in the store's baseline, which is replaced before any decision about
 * notifying, so each later forecast is judged against the latest one accepted. A second baseline
 * entry, "aurora_last_alert", spaces the notices an hour apart unless the level rises.
 */
#include "aurora_notifications/aurora_rule.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <string_view>

#include "aurora_notifications/sun_elevation.hpp"
#include "core/base64.hpp"
#include "feeds/normalize/values.hpp"
#include "solar_notifications/push_record.hpp"
#include "solar_notifications/texts.hpp"

namespace corvane::aurora_notifications {

using notifications::Notice;
using notifications::Store;
using feeds::is_non_negative_integer;
using feeds::member;
using feeds::non_negative_integer;
using feeds::wide_int;
using solar_notifications::age;
using solar_notifications::KpReading;

namespace {

constexpr std::string_view kEncoding = "u8-base64-latlon-360x181";
constexpr std::size_t kRegionNamesShown = 8;

struct Forecast {
  std::uint64_t t = 0;
  std::uint64_t f = 0;
  std::string grid;  // kGridCells bytes, each 0..100
};

// Returns nothing on the first failed check, and the caller then leaves the store untouched. Times
// are checked before the grid is decoded, so a stale payload costs little.
std::optional<Forecast> read_forecast(const json& data, std::uint64_t now) {
  const json& tv = member(data, "t");
  const json& fv = member(data, "forecast");
  if (!is_non_negative_integer(tv) || !is_non_negative_integer(fv)) return std::nullopt;
  const wide_int t = non_negative_integer(tv), f = non_negative_integer(fv), n = now;
  // The observation may be up to 60 s ahead of now; the forecast time may lie up to 1,800 s in the
  // past and must fall within 7,200 s after the observation. Each limit itself is accepted.
  if (t > n + 60 || f + 1'800 < n || f > t + 7'200 || f < t) return std::nullopt;
  if (age(now, non_negative_integer(tv)) > 3'600) return std::nullopt;
  const json& encoding = member(data, "encoding");
  if (!encoding.is_string() || encoding.get_ref<const std::string&>() != kEncoding) return std::nullopt;
  const json& grid = member(data, "grid");
  // The length is bounded before decoding. A full grid of 65,160 bytes takes 86,880 base64
  // characters, so a valid text fits under kMaxGridText.
  if (!grid.is_string() || grid.get_ref<const std::string&>().size() > kMaxGridText) return std::nullopt;
  auto bytes = base64::decode(grid.get_ref<const std::string&>());
  if (!bytes || bytes->size() != kGridCells) return std::nullopt;
  // Read as unsigned char, because with a signed char a byte of 200 would compare as -56 and pass.
  for (unsigned char p : *bytes)
    if (p > 100) return std::nullopt;
  return Forecast{non_negative_integer(tv), non_negative_integer(fv), std::move(*bytes)};
}

// Does no bounds check: the caller must pass a cell below kGridCells.
std::uint8_t probability(const Forecast& forecast, std::uint32_t cell) {
  return static_cast<std::uint8_t>(forecast.grid[cell]);
}

// Equatorward edges of the >= 30 % oval, in degrees of latitude.
struct Extents {
  std::optional<double> north;
  // Held as a positive number, so in both hemispheres a smaller value means nearer the equator.
  std::optional<double> south;
};

// Looks at the whole grid, day and night alike. Cell 52210 is row 145, hence latitude 55; row 90
// is the equator and counts as north. A hemisphere without a visible cell keeps no value.
Extents hemisphere_extents(const Forecast& forecast) {
  Extents out;
  for (std::uint32_t cell = 0; cell < kGridCells; ++cell) {
    if (probability(forecast, cell) < kVisibleProbability) continue;
    const double latitude = static_cast<double>(cell / kGridColumns) - 90.0;
    if (latitude >= 0)
      out.north = std::min(out.north.value_or(90.0), latitude);
    else
      out.south = std::min(out.south.value_or(90.0), -latitude);
  }
  return out;
}

std::vector<AuroraRegion> candidate_regions(const Forecast& forecast, const Geography& geography) {
  std::vector<AuroraRegion> out;
  for (const Country& country : geography) {
    std::optional<AuroraRegion> best;
    for (std::uint32_t cell : country.cells) {
      // Geography can come from the caller, and probability() would read past the grid on a larger
      // index.
      if (cell >= kGridCells) continue;
      const std::uint8_t p = probability(forecast, cell);
      // An equal probability does not replace the best so far, so the earliest such night cell in
      // the country's list wins. The Sun is computed just for cells that would win.
      if (p < kVisibleProbability || (best && p <= best->probability)) continue;
      const double latitude = static_cast<double>(cell / kGridColumns) - 90.0;
      const std::uint32_t column = cell % kGridColumns;
      // Columns run 0 to 359 eastward: 190 becomes -170, while 180 stays 180.
      const double longitude = column > 180 ? static_cast<double>(column) - 360.0 : static_cast<double>(column);
      if (sun_elevation_degrees(forecast.f, latitude, longitude) > kNightElevation) continue;
      best = AuroraRegion{country.code, country.name, latitude, longitude, p};
    }
    if (best) out.push_back(std::move(*best));
  }
  // Stable, so countries of equal probability keep the order of the geography.
  std::stable_sort(out.begin(), out.end(),
                   [](const AuroraRegion& a, const AuroraRegion& b) { return a.probability > b.probability; });
  return out;
}

// An absent edge is stored as null, which expanded() later reads as no basis for comparison.
json extent_value(const std::optional<double>& extent) { return extent ? json(*extent) : json(nullptr); }

std::uint64_t integer_or(const json& value, std::uint64_t fallback) {
  return is_non_negative_integer(value) ? non_negative_integer(value) : fallback;
}

// True when the edge is now at 55 degrees or nearer the equator and has moved at least 5 degrees
// towards it: 60 to 55 counts, 61 to 57 fails the first test and 58 to 54 the second. An edge with
// no earlier number to compare is not a widening.
bool expanded(const std::optional<double>& now_extent, const json& old_extent) {
  if (!now_extent || *now_extent > 55.0 || !old_extent.is_number()) return false;
  return old_extent.get<double>() - *now_extent >= 5.0;
}

// The old "regions" as a set, or nothing unless a non-empty array of strings.
std::optional<std::set<std::string>> old_regions(const json& old) {
  const json& regions = member(old, "regions");
  if (!regions.is_array() || regions.empty()) return std::nullopt;
  std::set<std::string> out;
  for (const json& code : regions) {
    // One bad entry discards the whole list, after which every selected country counts as new.
    if (!code.is_string()) return std::nullopt;
    out.insert(code.get<std::string>());
  }
  return out;
}

// Reads the "storm" entry of the baseline without changing it; an entry that is absent, malformed
// or outside the time window gives "unavailable" and does not stop the notice.
std::string storm_text(const Store& store, std::uint64_t now) {
  auto it = store.baseline.find("storm");
  if (it == store.baseline.end()) return "unavailable";
  const json& t = member(it->second, "t");
  const json& g = member(it->second, "g");
  if (!is_non_negative_integer(t) || !is_non_negative_integer(g) ||
      !solar_notifications::within_window(non_negative_integer(t), now, 60, 1'800))
    return "unavailable";
  return "G" + std::to_string(non_negative_integer(g));
}

std::string region_names(const std::vector<const AuroraRegion*>& selected) {
  if (selected.empty()) return "no mapped nighttime land region";
  std::string out;
  for (std::size_t i = 0; i < selected.size() && i < kRegionNamesShown; ++i) {
    if (i > 0) out += ", ";
    out += selected[i]->name;
  }
  return out;
}

// JSON has no NaN or infinity, so such a coordinate becomes null.
json coordinate(double degrees) { return std::isfinite(degrees) ? json(degrees) : json(nullptr); }

}  // namespace

// An unknown or non-finite Kp gives 0, even infinity, which would otherwise pass the first
// threshold. Lower bounds are inclusive: 7.0 is level 2, 6.9 level 1.
unsigned aurora_level(KpReading kp) {
  if (!kp.known || !std::isfinite(kp.value)) return 0;
  if (kp.value >= 9) return 3;
  if (kp.value >= 7) return 2;
  if (kp.value >= 5) return 1;
  return 0;
}

const char* aurora_level_label(unsigned level) {
  static constexpr const char* kLabels[] = {"Expanded", "High", "Very high", "Extreme"};
  return kLabels[std::min(level, 3u)];
}

std::vector<Notice> build_aurora_alerts(Store& store, const json& data, KpReading kp, std::uint64_t now,
                                        const Geography& geography) {
  std::vector<Notice> out;
  const std::optional<Forecast> forecast = read_forecast(data, now);
  if (!forecast) return out;
  const Extents extents = hemisphere_extents(*forecast);
  const std::vector<AuroraRegion> regions = candidate_regions(*forecast, geography);
  const unsigned level = aurora_level(kp);

  std::optional<json> old;
  // Copied, because the entry is overwritten below while the old values are still needed.
  if (auto it = store.baseline.find("aurora"); it != store.baseline.end()) old = it->second;
  if (old && old->is_object() && is_non_negative_integer(member(*old, "t")) &&
      non_negative_integer(member(*old, "t")) >= forecast->t)
    return out;  // evaluated already
  json codes = json::array();
  for (const AuroraRegion& r : regions) codes.push_back(r.code);
  // Holds all candidates, not just the countries the user chose, so a country chosen later is not
  // new if it was already a candidate. Written before the settings are looked at, which keeps the
  // comparison current while aurora notices are off.
  store.baseline["aurora"] = json{{"t", forecast->t},
                                  {"level", level},
                                  {"north", extent_value(extents.north)},
                                  {"south", extent_value(extents.south)},
                                  {"regions", std::move(codes)}};
  const notifications::Settings& settings = store.settings;
  // With no earlier state there is nothing to compare, so a first forecast is just stored.
  if (!old || !settings.aurora) return out;

  const bool wider = expanded(extents.north, member(*old, "north")) || expanded(extents.south, member(*old, "south"));
  const bool rising = (extents.north || extents.south) && level > integer_or(member(*old, "level"), 0);
  // Points into regions, which must outlive it unchanged. The order is kept, so the front is the
  // most probable selected country.
  std::vector<const AuroraRegion*> selected;
  for (const AuroraRegion& r : regions)
    if (settings.global_aurora ||
        std::find(settings.regions.begin(), settings.regions.end(), r.code) != settings.regions.end())
      selected.push_back(&r);
  const std::optional<std::set<std::string>> known = old_regions(*old);
  const bool new_region =
      !selected.empty() && (!known || std::any_of(selected.begin(), selected.end(), [&](const AuroraRegion* r) {
        return !known->contains(r->code);
      }));
  // A new country needs some activity or a wider oval: at level 0 with a steady edge it stays
  // silent. Without a new country, a wider oval or a rising level is enough.
  if (!((new_region && (level > 0 || wider)) || (!new_region && (wider || rising)))) return out;
  if (!settings.global_aurora && selected.empty()) return out;
  auto last = store.baseline.find("aurora_last_alert");
  // Exactly 3,600 s after the last alert is long enough. A rising level skips the wait, and its
  // notice restarts the hour.
  const bool quiet_long_enough = last == store.baseline.end() || !is_non_negative_integer(last->second) ||
                                 static_cast<wide_int>(non_negative_integer(last->second)) + 3'600 <= now;
  if (!quiet_long_enough && !rising) return out;
  store.baseline["aurora_last_alert"] = now;

  Notice n;
  n.id = "aurora:" + std::to_string(forecast->t) + ":" + std::to_string(level);
  n.category = "aurora";
  n.title = std::string(aurora_level_label(level)) + " modeled aurora activity";
  n.body = "NOAA OVATION forecast, not confirmed sightings. Activity label based on estimated Kp " +
           solar_notifications::kp_text(kp.known, kp.value) + ". Potential nighttime visibility in parts of: " +
           region_names(selected) + ". Model probability \u226530%; Sun below -6\u00b0. Forecast " +
           solar_notifications::utc_minute_text(forecast->f) + " UTC. Clouds and local conditions are not assessed." +
           " NOAA observed storm level: " + storm_text(store, now) + ".";
  n.observed_at = forecast->t;
  if (selected.empty()) {
    n.target = json{{"kind", "aurora"}};
  } else {
    const AuroraRegion& first = *selected.front();
    n.target = json{{"kind", "aurora"},
                    {"latitude", coordinate(first.latitude)},
                    {"longitude", coordinate(first.longitude)},
                    {"country", first.code}};
  }
  solar_notifications::push_notice(out, store, std::move(n), now);
  return out;
}

solar_notifications::AuroraRule aurora_rule() {
  return [](Store& store, const json& data, KpReading kp, std::uint64_t now) {
    return build_aurora_alerts(store, data, kp, now);
  };
}

}  // namespace corvane::aurora_notifications
