#pragma once
// The notification store and its file "solar-notifications-v1.json": one
// compact JSON object, records in declared member order, free JSON values
// and both maps in byte order of their keys, non-ASCII text as UTF-8.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "core/strict_json.hpp"
#include "notifications/notice.hpp"
#include "notifications/settings.hpp"

namespace corvane::notifications {

inline constexpr std::string_view kCannotEncode = "Cannot encode notification settings";
inline constexpr std::string_view kCannotSave = "Cannot save notification settings";

struct Store {
  Settings settings;
  std::deque<Notice> history;  // oldest first
  std::map<std::string, std::uint64_t> seen;
  std::map<std::string, json> baseline;

  bool operator==(const Store&) const = default;
};

// Appends at the back and drops from the front until at most `limit` remain.
void append_notice(Store& store, Notice notice, std::size_t limit = 200);

// The file's bytes into a store; anything outside the file's rules fails
// the whole file.
Result<Store> parse_notification_store(std::string_view bytes);

// The file's bytes; fails with kCannotEncode (text that is not UTF-8).
Result<std::string> encode_notification_store(const Store& store);

// The store's file and what this copy last knew of it: the store as it was
// read at start or last written back, the base that a save compares this
// copy's store with to tell its own changes from another copy's.
class SavedStore {
 public:
  SavedStore(std::filesystem::path path, Store known, std::size_t max_bytes = 1'000'000)
      : path_(std::move(path)), max_bytes_(max_bytes), known_(std::move(known)) {}
  const std::filesystem::path& path() const { return path_; }
  std::size_t max_bytes() const { return max_bytes_; }
  Store known() const;
  void set_known(Store known);

 private:
  const std::filesystem::path path_;
  const std::size_t max_bytes_;
  mutable std::mutex mutex_;
  Store known_;
};

// Another copy of the program may have saved since this one last read the
// file. What this copy changed since (`base`: a notice raised or updated, a
// setting changed, a seen or baseline entry added, changed or dropped) is
// laid over the file as it is now (`theirs`); the rest of the file stays.
// Notices are matched by id: another copy's new ones keep their place, this
// copy's follow them, and the front is dropped beyond `limit`. Settings are
// merged one field at a time, so the value the last saver changed wins.
Store merge_notification_stores(const Store& base, const Store& mine, Store theirs, std::size_t limit = 200);

// Merges the store with the file and writes the result through a temporary
// file beside it, renamed over, under the store's lock across processes (its
// folder's flock). Fails with kCannotEncode or kCannotSave. The caller holds
// the store lock; when the write runs before this returns and succeeds, the
// store takes in what other copies saved. While another copy holds the
// folder's lock the write is left to the shared LockedWork, which merges and
// writes once that copy lets go (in the order of the saves, at most its
// give-up time late), and `done` hears the outcome then, on that queue's
// worker; otherwise before this returns.
using SaveDone = std::function<void(Status)>;
void save_notifications(const std::shared_ptr<SavedStore>& file, Store& store, SaveDone done);

// The same for a save nobody waits on: a write left to the queue counts as
// success, and its failure is one line on the error stream.
Status save_notifications(const std::shared_ptr<SavedStore>& file, Store& store);

struct LoadOptions {
  std::size_t max_bytes = 1'000'000;
  std::string bad_suffix = ".bad";
};

// The store at start: the parsed file, or the default store when the file is
// missing, unreadable, larger than max_bytes or invalid. A file that exists
// but cannot be used is first moved aside to "<name>.bad" (replacing an
// older one) so that the next save does not destroy it. Temporary files
// that killed saves left beside it are removed first, under that lock.
Store load_notification_store(const std::filesystem::path& path, const LoadOptions& options = {});

}  // namespace corvane::notifications
