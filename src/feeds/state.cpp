#include "feeds/state.hpp"

#include <stdexcept>
#include <type_traits>

namespace corvane::feeds {

void set_pulse_view_visible(State& state, bool visible) {
  auto s = state.fields.lock();
  if (s.poisoned()) return;
  s->pulse_visible = visible;
  if (!visible) s->active_until = 0;
}

FeedStore::FeedStore(FeedMap feeds) {
  for (auto& [key, feed] : feeds) entries_[key] = std::make_shared<Feed>(std::move(feed));
}

Feed& FeedStore::operator[](const std::string& key) {
  auto& slot = entries_[key];
  if (!slot)
    slot = std::make_shared<Feed>();
  else if (slot.use_count() > 1)  // only lock holders copy, so 1 means nobody else has it
    slot = std::make_shared<Feed>(*slot);
  return *slot;
}

std::shared_ptr<const Feed> FeedStore::put(const std::string& key, Feed entry) {
  auto fresh = std::make_shared<Feed>(std::move(entry));
  std::shared_ptr<const Feed> old = std::move(entries_[key]);
  entries_[key] = std::move(fresh);
  return old;
}

const Feed& FeedStore::at(const std::string& key) const {
  auto it = entries_.find(key);
  if (it == entries_.end()) throw std::out_of_range("no feed " + key);
  return *it->second;
}

const Feed* FeedStore::find(const std::string& key) const {
  auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : it->second.get();
}

std::vector<std::string> FeedStore::keys() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const auto& [key, feed] : entries_) out.push_back(key);
  return out;
}

SharedFeeds FeedStore::share() const {
  SharedFeeds out;
  for (const auto& [key, feed] : entries_) out.emplace_hint(out.end(), key, feed);
  return out;
}

json feed_to_json(const Feed& feed) {
  json out = json::object();
  visit_feed_fields(feed, [&](const char* name, const auto& member) {
    using T = std::decay_t<decltype(member)>;
    if constexpr (std::is_same_v<T, std::optional<std::string>>)
      out[name] = member ? json(*member) : json(nullptr);
    else
      out[name] = json(member);
  });
  return out;
}

std::string dump_compact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace corvane::feeds
