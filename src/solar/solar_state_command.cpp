#include "solar/solar_state_command.hpp"

namespace corvane::solar {

json solar_snapshot(const State& state, std::uint64_t now) {
  json feeds = json::object();
  for (const auto& [key, feed] : state.feeds) feeds[key] = feed_to_json(feed);
  return json{{"now", now}, {"feeds", std::move(feeds)}, {"bytes", state.bytes}, {"requests", state.requests}};
}

Result<json> mark_view_and_snapshot(Guarded<State>& state, bool active, std::uint64_t now,
                                    std::uint64_t active_seconds) {
  auto s = state.lock();
  if (s.poisoned()) return fail("Solar state unavailable");
  s->active_until = active ? now + active_seconds : 0;
  return solar_snapshot(*s, now);
}

}  // namespace corvane::solar
