#include "solar_notifications/cme_rule.hpp"

#include <algorithm>
#include <string>

#include "feeds/normalize/event_window.hpp"
#include "solar_notifications/push_record.hpp"
#include "solar_notifications/texts.hpp"

namespace corvane::solar_notifications {

using notifications::Notice;

std::vector<Notice> cme_rule(notifications::Store& store, const json& data, std::uint64_t now) {
  std::vector<Notice> out;
  if (!data.is_array()) return out;
  std::vector<feeds::EventStart> events;
  for (const feeds::EventStart& e : feeds::parse_event_window(data, now)) events.push_back(e);
  std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.start > b.start; });
  for (const feeds::EventStart& e : events) {
    const std::string id(e.id);
    const std::string key = "cme:" + id;
    if (!store.settings.cme) {
      store.seen[key] = now;
      continue;
    }
    if (store.seen.contains(key)) continue;
    // The rest is left for a later evaluation, unrecorded.
    if (out.size() == kCmeNoticesPerEvaluation) break;
    Notice n;
    n.id = key;
    n.category = "cme";
    n.title = "CME detected \u00b7 NASA DONKI";
    n.body = "NASA DONKI catalog \u00b7 " + id + ". Detected " + utc_minute_text(e.start) +
             " UTC. Catalog publication can be delayed. This detection alone does not establish an Earth impact. "
             "Open CV Pulse for available analysis and forecasts.";
    n.observed_at = e.start;
    n.target = json{{"kind", "cme"}, {"id", id}};
    push_notice(out, store, std::move(n), now);
  }
  return out;
}

}  // namespace corvane::solar_notifications
