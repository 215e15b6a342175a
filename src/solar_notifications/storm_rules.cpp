#include "solar_notifications/storm_rules.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "feeds/normalize/values.hpp"
#include "solar_notifications/push_record.hpp"
#include "solar_notifications/texts.hpp"

namespace corvane::solar_notifications {

using notifications::Notice;
using notifications::Store;
using feeds::is_non_negative_integer;
using feeds::member;
using feeds::non_negative_integer;

namespace {

bool level_enabled(const Store& store, std::uint64_t g) { return g >= 1 && g <= 5 && store.settings.levels[g - 1]; }

// Marks the key as current; true when it had been marked before.
bool mark_initialized(Store& store, const char* key) {
  const bool existed = store.baseline.contains(key);
  store.baseline[key] = true;
  return existed;
}

}  // namespace

bool within_window(std::uint64_t t, std::uint64_t now, std::uint64_t ahead, std::uint64_t behind) {
  if (t > now && t - now > ahead) return false;
  return age(now, t) <= behind;
}

std::vector<Notice> storm_rule(Store& store, const json& data, KpReading kp, std::uint64_t now) {
  std::vector<Notice> out;
  const json& tv = member(data, "t");
  const json& gv = member(data, "g");
  if (!is_non_negative_integer(tv) || !is_non_negative_integer(gv)) return out;
  const std::uint64_t t = non_negative_integer(tv), g = non_negative_integer(gv);
  if (g > 5 || !within_window(t, now, 60, 1'800)) return out;

  std::optional<json> old;
  if (auto it = store.baseline.find("storm"); it != store.baseline.end()) old = it->second;
  if (old && is_non_negative_integer(member(*old, "t")) && non_negative_integer(member(*old, "t")) >= t) return out;
  store.baseline["storm"] = json{{"t", t}, {"g", g}};

  if (!old || !is_non_negative_integer(member(*old, "g"))) return out;
  const std::uint64_t was = non_negative_integer(member(*old, "g"));
  if (g == was || !store.settings.geomagnetic_storms) return out;
  const bool rise = g >= 1 && level_enabled(store, g) && g > was;
  const bool end = g == 0 && store.settings.storm_end;
  if (!rise && !end) return out;

  const bool kp_usable = kp.known && std::isfinite(kp.value) && kp.value >= 0 && kp.value <= 9;
  Notice n;
  n.id = "storm:" + std::to_string(t) + ":" + std::to_string(g);
  n.category = "storm";
  n.title = g >= 1 ? "Observed geomagnetic storm \u00b7 " + storm_level_text(g) : "Geomagnetic storm ended";
  n.body = "NOAA observed G level: " + std::to_string(g) + ". Estimated Kp: " + kp_text(kp_usable, kp.value) +
           ". Observation: " + utc_minute_text(t) + " UTC.";
  n.observed_at = t;
  n.target = json{{"kind", "storm"}, {"g", g}};
  push_notice(out, store, std::move(n), now);
  return out;
}

std::vector<Notice> forecast_rule(Store& store, const json& data, std::uint64_t now) {
  std::vector<Notice> out;
  if (!data.is_array()) return out;
  const bool initialized = mark_initialized(store, "forecast_initialized");
  for (const json& row : data) {
    const json& tv = member(row, "t");
    const json& kv = member(row, "kp");
    if (!is_non_negative_integer(tv) || !kv.is_number()) continue;
    const std::uint64_t t = non_negative_integer(tv);
    const double kp = kv.get<double>();
    if (t < now || t - now > 259'200 || !std::isfinite(kp) || kp < 5 || kp > 9) continue;
    const std::uint64_t g = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::floor(kp)) - 4, 5);
    const std::string key = "forecast:" + std::to_string(t) + ":" + std::to_string(g);
    if (!initialized || !store.settings.geomagnetic_storms || !store.settings.forecasts || !level_enabled(store, g)) {
      store.seen[key] = now;  // passed over for good
      continue;
    }
    Notice n;
    n.id = key;
    n.category = "forecast";
    n.title = "Forecast \u00b7 " + storm_level_text(g);
    n.body = "NOAA forecast, not an observed storm. Predicted Kp " + fixed_text(kp, 1) + ". Valid at " +
             utc_minute_text(t) + " UTC.";
    n.observed_at = now;
    n.target = json{{"kind", "storm"}, {"forecast", true}, {"t", t}};
    push_notice(out, store, std::move(n), now);
  }
  return out;
}

std::vector<Notice> notify_noaa_warnings(Store& store, const json& data, std::uint64_t now) {
  std::vector<Notice> out;
  if (!data.is_array()) return out;
  const bool initialized = mark_initialized(store, "warnings_initialized");
  for (const json& row : data) {
    const json& tv = member(row, "t");
    const json& gv = member(row, "g");
    const json& id = member(row, "id");
    if (!is_non_negative_integer(tv) || !is_non_negative_integer(gv) || !id.is_string()) continue;
    const std::uint64_t t = non_negative_integer(tv), g = non_negative_integer(gv);
    if (g < 1 || g > 5 || !within_window(t, now, 60, 3'600)) continue;
    const std::string key = "warning:" + id.get<std::string>() + ":" + std::to_string(t);
    if (!initialized || !store.settings.geomagnetic_storms || !level_enabled(store, g)) {
      store.seen[key] = now;
      continue;
    }
    const json& message = member(row, "message");
    Notice n;
    n.id = key;
    n.category = "warning";
    n.title = "NOAA warning \u00b7 " + storm_level_text(g);
    n.body = "Official NOAA warning, not confirmation of an observed storm. Issued " + utc_minute_text(t) + " UTC. " +
             (message.is_string() ? message.get<std::string>() : std::string());
    n.observed_at = t;
    n.target = json{{"kind", "storm"}, {"warning", true}};
    push_notice(out, store, std::move(n), now);
  }
  return out;
}

}  // namespace corvane::solar_notifications
