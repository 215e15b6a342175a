#include "feeds/state.hpp"

#include <stdexcept>

namespace corvane::solar {

namespace {
json text_or_null(const std::optional<std::string>& s) { return s ? json(*s) : json(nullptr); }
}  // namespace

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
