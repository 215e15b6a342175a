#pragma once
// The shared record of the space-weather side: the latest result of every
// feed, the counters, and the three values that make up the feed gate.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/guarded.hpp"
#include "core/strict_json.hpp"

namespace corvane::feeds {

// One feed's cache entry. The member order is the stored record's order.
struct Feed {
  json data;                     // normalised content; null until the first success
  std::uint64_t fetched = 0;     // when data was last replaced
  std::uint64_t checked = 0;     // when the feed last answered 2xx or 304
  std::uint64_t next = 0;        // earliest time of the next request
  std::uint32_t failures = 0;    // consecutive failures, saturating
  std::optional<std::string> error;
  std::optional<std::string> etag;
  std::optional<std::string> modified;
  std::uint64_t bytes = 0;       // body size as received
  std::vector<json> history;     // {"at":…,"data":…} samples; kept as read

  bool operator==(const Feed&) const = default;
};

// The one field list of a Feed, in the stored record's order: the cache file
// is written and read, and the solar_state reply built, by visiting it, so
// the three cannot name a member differently. visit(name, member) is called
// once per member, with const members when feed is const.
template <class F, class Visit>
void visit_feed_fields(F& feed, Visit&& visit) {
  visit("data", feed.data);
  visit("fetched", feed.fetched);
  visit("checked", feed.checked);
  visit("next", feed.next);
  visit("failures", feed.failures);
  visit("error", feed.error);
  visit("etag", feed.etag);
  visit("modified", feed.modified);
  visit("bytes", feed.bytes);
  visit("history", feed.history);
}

using FeedMap = std::map<std::string, Feed>;  // std::string order is byte order

// Entries held as shared immutable values, so that a holder of the lock can
// take a consistent copy of the whole map in a few pointer copies and do the
// heavy work (the cache text, the solar_state reply) after releasing it.
using SharedFeeds = std::map<std::string, std::shared_ptr<const Feed>>;

class FeedStore {
 public:
  FeedStore() = default;
  explicit FeedStore(FeedMap feeds);

  // The entry for writing, created empty when missing. An entry that a copy
  // still shares is cloned first, so copies never change.
  Feed& operator[](const std::string& key);
  // Returns the entry it replaced, so the caller can let it go after
  // releasing the lock.
  std::shared_ptr<const Feed> put(const std::string& key, Feed entry);

  const Feed& at(const std::string& key) const;  // std::out_of_range when missing
  const Feed* find(const std::string& key) const;  // nullptr when missing
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  std::vector<std::string> keys() const;

  // The whole map as it stands, sharing every entry.
  SharedFeeds share() const;

 private:
  std::map<std::string, std::shared_ptr<Feed>> entries_;
};

struct Fields {
  FeedStore feeds;
  std::uint64_t bytes = 0;
  std::uint64_t requests = 0;
  std::uint64_t active_until = 0;
  bool pulse_visible = false;
  bool access_granted = false;
};

// The managed state.
struct State {
  State() = default;
  explicit State(FeedMap feeds) { fields.lock()->feeds = FeedStore(std::move(feeds)); }
  Guarded<Fields> fields;  // the solar lock
};

using SharedState = std::shared_ptr<State>;

inline SharedState make_shared_state(FeedMap feeds) { return std::make_shared<State>(std::move(feeds)); }

// Feeds may be fetched: access was granted, or the visible view is active.
inline bool feed_gate_open(const Fields& s, std::uint64_t now) {
  return s.access_granted || (s.pulse_visible && s.active_until >= now);
}

// The Pulse view became, or stopped being, the shown section of a focused
// window. Hiding it also ends the active view; a poisoned lock changes nothing.
void set_pulse_view_visible(State& state, bool visible);

// The ten members of a Feed as a JSON value (members in byte order), texts
// null when none: the form of the solar_state reply.
json feed_to_json(const Feed& feed);

// Compact JSON text of a value; invalid UTF-8 is replaced, never thrown on.
std::string dump_compact(const json& value);

}  // namespace corvane::feeds
