#include "solar_notifications/hole_rule.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "feeds/normalize/values.hpp"
#include "solar_notifications/push_record.hpp"
#include "solar_notifications/storm_rules.hpp"
#include "solar_notifications/texts.hpp"

namespace corvane::solar_notifications {

using notifications::Notice;
using notifications::Store;
using feeds::is_non_negative_integer;
using feeds::member;
using feeds::non_negative_integer;

namespace {

constexpr std::uint64_t kListAhead = 60, kListAge = 7'200;
constexpr std::uint64_t kDay = 86'400, kCopyLifetime = 604'800;
constexpr const char* kCopyPrefix = "hole:";

double number_or(const json& value, double fallback) { return value.is_number() ? value.get<double>() : fallback; }

bool is_true(const json& value) { return value.is_boolean() && value.get<bool>(); }

json slim_copy(const json& row) {
  json copy = json::object();
  for (const char* name : kHoleCopyMembers)
    if (auto it = row.find(name); it != row.end()) copy[name] = *it;
  return copy;
}

const char* reason_for(const std::optional<json>& earlier, double area, double longitude) {
  if (!earlier) return "New magnetically supported candidate";
  if (!is_true(member(*earlier, "magneticallySupported"))) return "Candidate gained magnetic support";
  const json& was_area = member(*earlier, "area");
  if (was_area.is_number()) {
    const double a0 = was_area.get<double>();
    if (area >= 1.3 * a0 && area - a0 >= 1'000) return "Significant measured boundary-area increase";
  }
  const json& was_longitude = member(*earlier, "longitude");
  if (std::fabs(longitude) <= 15 && was_longitude.is_number() && std::fabs(was_longitude.get<double>()) > 15)
    return "Coronal-hole candidate near the central meridian";
  return nullptr;
}

Notice hole_notice(const std::string& id, const std::string& reason, std::uint64_t u, double area, double longitude,
                   double latitude) {
  Notice n;
  n.id = kCopyPrefix + id + ":" + std::to_string(u) + ":" + reason;
  n.category = "coronal_holes";
  n.title = reason;
  n.body = id + " \u00b7 Local Vorstal AIA 193/211 \u00c5 + HMI. " + reason +
           ". Inferred classification, not confirmed open magnetic field. Position " + fixed_text(longitude, 1) +
           "\u00b0 / " + fixed_text(latitude, 1) + "\u00b0 Stonyhurst; area " + fixed_text(area, 0) +
           " Mm\u00b2. Observation " + utc_minute_text(u) +
           " UTC. Earth-facing position does not establish an Earth impact or arrival time.";
  n.observed_at = u;
  n.target = json{{"kind", "hole"}, {"id", id}};
  return n;
}

}  // namespace

std::vector<Notice> coronal_hole_rule(Store& store, const json& rows, std::uint64_t now) {
  std::vector<Notice> out;
  if (!rows.is_array()) return out;
  std::optional<std::uint64_t> newest;
  for (const json& row : rows) {
    const json& t = member(row, "t");
    if (is_non_negative_integer(t)) newest = std::max(newest.value_or(0), non_negative_integer(t));
  }
  const std::uint64_t u = newest.value_or(now);
  std::optional<std::uint64_t> previous;
  if (auto it = store.baseline.find("holes_time"); it != store.baseline.end() && is_non_negative_integer(it->second))
    previous = non_negative_integer(it->second);
  if (!within_window(u, now, kListAhead, kListAge) || (previous && *previous >= u)) return out;
  const bool announce = store.settings.coronal_holes && previous && u - *previous < kDay;

  for (const json& row : rows) {
    const json& idv = member(row, "id");
    if (!idv.is_string()) continue;
    const std::string& id = idv.get_ref<const std::string&>();
    const std::string key = kCopyPrefix + id;
    std::optional<json> earlier;
    if (auto it = store.baseline.find(key); it != store.baseline.end()) earlier = std::move(it->second);
    store.baseline[key] = slim_copy(row);

    if (!announce || !is_true(member(row, "magneticallySupported")) || member(row, "classification") != "inferred")
      continue;
    const double area = number_or(member(row, "area"), 0);
    const double longitude = number_or(member(row, "longitude"), 180);
    const double latitude = number_or(member(row, "latitude"), 0);
    const char* reason = reason_for(earlier, area, longitude);
    if (!reason) continue;
    const std::string repeat = key + ":" + reason;
    if (auto it = store.seen.find(repeat); it != store.seen.end() && age(now, it->second) < kDay) continue;
    store.seen[repeat] = now;
    push_notice(out, store, hole_notice(id, reason, u, area, longitude, latitude), now);
  }

  // A list without times is dated now, which an observation published a
  // little late would never pass; store the oldest time still current, so
  // the next list with times is evaluated and the one-day rule counts from it.
  const std::uint64_t stored = newest ? u : std::max(previous.value_or(0), now > kListAge ? now - kListAge : 0);
  store.baseline["holes_time"] = stored;
  std::erase_if(store.baseline, [now](const auto& entry) {
    if (!entry.first.starts_with(kCopyPrefix)) return false;
    const json& t = member(entry.second, "t");
    return !is_non_negative_integer(t) || age(now, non_negative_integer(t)) >= kCopyLifetime;
  });
  return out;
}

}  // namespace corvane::solar_notifications
