#include "solar/state.hpp"

namespace corvane::solar {

namespace {
json text_or_null(const std::optional<std::string>& s) { return s ? json(*s) : json(nullptr); }
}  // namespace

void set_pulse_view_visible(Guarded<State>& state, bool visible) {
  auto s = state.lock();
  if (s.poisoned()) return;
  s->pulse_visible = visible;
  if (!visible) s->active_until = 0;
}

json feed_to_json(const Feed& feed) {
  json out = json::object();
  out["data"] = feed.data;
  out["fetched"] = feed.fetched;
  out["checked"] = feed.checked;
  out["next"] = feed.next;
  out["failures"] = feed.failures;
  out["error"] = text_or_null(feed.error);
  out["etag"] = text_or_null(feed.etag);
  out["modified"] = text_or_null(feed.modified);
  out["bytes"] = feed.bytes;
  out["history"] = json(feed.history);
  return out;
}

std::string dump_compact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace corvane::solar
