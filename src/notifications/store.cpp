#include "notifications/store.hpp"

#include <cstdio>
#include <memory>
#include <set>
#include <thread>
#include <tuple>
#include <system_error>
#include <type_traits>

#include "core/file_lock.hpp"
#include "core/locked_work.hpp"
#include "core/files.hpp"
#include "notifications/json_kinds.hpp"

namespace corvane::notifications {

namespace {

// One member of a stored notice by its type: a text, a u64 or free JSON.
template <class T>
Status read_member(const json& obj, const char* key, T& member) {
  auto it = obj.find(key);
  if (it == obj.end()) return fail(std::string("missing field `") + key + "`");
  if constexpr (std::is_same_v<T, std::string>) {
    if (!it->is_string()) return fail(invalid_type(*it, "a string") + " for `" + key + "`");
    member = it->get<std::string>();
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    if (!it->is_number_unsigned()) return fail(invalid_type(*it, "u64") + " for `" + key + "`");
    member = it->get<std::uint64_t>();
  } else {
    member = *it;
  }
  return {};
}

Result<Notice> read_notice(const json& v) {
  if (!v.is_object()) return fail(invalid_type(v, "struct Notice"));
  Notice n;
  Status read;
  visit_notice_fields(n, [&](const char* key, auto& member) {
    if (read.ok()) read = read_member(v, key, member);
  });
  if (!read.ok()) return fail(read.error());
  return n;
}

Status read_history(const json& v, std::deque<Notice>& out) {
  if (!v.is_array()) return fail(invalid_type(v, "a sequence of notices"));
  for (const json& e : v) {
    auto n = read_notice(e);
    if (!n.ok()) return fail(n.error());
    out.push_back(std::move(*n));
  }
  return {};
}

Status read_seen(const json& v, std::map<std::string, std::uint64_t>& out) {
  if (!v.is_object()) return fail(invalid_type(v, "a map"));
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (!it->is_number_unsigned()) return fail(invalid_type(*it, "u64") + " for seen `" + it.key() + "`");
    out.emplace(it.key(), it->get<std::uint64_t>());
  }
  return {};
}

Status read_baseline(const json& v, std::map<std::string, json>& out) {
  if (!v.is_object()) return fail(invalid_type(v, "a map"));
  for (auto it = v.begin(); it != v.end(); ++it) out.emplace(it.key(), *it);
  return {};
}

}  // namespace

void append_notice(Store& store, Notice notice, std::size_t limit) {
  store.history.push_back(std::move(notice));
  while (store.history.size() > limit) store.history.pop_front();
}

Result<Store> parse_notification_store(std::string_view bytes) {
  auto doc = parse_strict_json(bytes);
  if (!doc.ok()) return fail(doc.error());
  const json& root = *doc;
  if (!root.is_object()) return fail(invalid_type(root, "struct Store"));
  Store store;
  if (auto it = root.find("settings"); it != root.end()) {
    auto s = settings_from_value(*it);
    if (!s.ok()) return fail(s.error());
    store.settings = std::move(*s);
  }
  if (auto it = root.find("history"); it != root.end())
    if (Status st = read_history(*it, store.history); !st.ok()) return fail(st.error());
  if (auto it = root.find("seen"); it != root.end())
    if (Status st = read_seen(*it, store.seen); !st.ok()) return fail(st.error());
  if (auto it = root.find("baseline"); it != root.end())
    if (Status st = read_baseline(*it, store.baseline); !st.ok()) return fail(st.error());
  return store;
}

Result<std::string> encode_notification_store(const Store& store) {
  try {
    ordered_json root = ordered_json::object();
    root["settings"] = settings_to_value(store.settings);
    ordered_json history = ordered_json::array();
    for (const Notice& n : store.history) history.push_back(notice_to_value(n));
    root["history"] = std::move(history);
    ordered_json seen = ordered_json::object();
    for (const auto& [key, at] : store.seen) seen[key] = at;  // std::map: byte order
    root["seen"] = std::move(seen);
    ordered_json baseline = ordered_json::object();
    for (const auto& [key, value] : store.baseline) baseline[key] = ordered_json(value);
    root["baseline"] = std::move(baseline);
    // Strict UTF-8: text that is not valid UTF-8 fails the encoding.
    return root.dump(-1, ' ', false, ordered_json::error_handler_t::strict);
  } catch (const std::exception&) {
    return fail(std::string(kCannotEncode));
  }
}

Store SavedStore::known() const {
  std::lock_guard lock(mutex_);
  return known_;
}

void SavedStore::set_known(Store known) {
  std::lock_guard lock(mutex_);
  known_ = std::move(known);
}

namespace {

// An entry of a map this copy changed or added against the base wins, one it
// dropped goes, and the other copy's entries stay as they are.
template <class V>
void merge_map(const std::map<std::string, V>& base, const std::map<std::string, V>& mine,
               std::map<std::string, V>& out) {
  for (const auto& [key, value] : base)
    if (!mine.contains(key)) out.erase(key);
  for (const auto& [key, value] : mine) {
    auto known = base.find(key);
    if (known == base.end() || !(known->second == value)) out.insert_or_assign(key, value);
  }
}

std::map<std::string, const Notice*> by_id(const std::deque<Notice>& history) {
  std::map<std::string, const Notice*> out;
  for (const Notice& n : history) out.emplace(n.id, &n);
  return out;
}

}  // namespace

Store merge_notification_stores(const Store& base, const Store& mine, Store theirs, std::size_t limit) {
  Store out;
  std::apply(
      [&](auto... member) {
        ((out.settings.*member = mine.settings.*member != base.settings.*member ? mine.settings.*member
                                                                                 : theirs.settings.*member),
         ...);
      },
      kSettingsMembers);

  const auto known = by_id(base.history);
  const auto own = by_id(mine.history);
  std::set<std::string> taken;
  for (Notice& n : theirs.history) {
    if (!taken.insert(n.id).second) continue;
    auto o = own.find(n.id);
    auto k = known.find(n.id);
    if (o == own.end()) {
      if (k == known.end()) out.history.push_back(std::move(n));  // another copy's; else this copy dropped it
    } else if (k == known.end() || !(*o->second == *k->second)) {
      out.history.push_back(*o->second);
    } else {
      out.history.push_back(std::move(n));
    }
  }
  for (const Notice& n : mine.history) {
    if (!taken.insert(n.id).second) continue;
    auto k = known.find(n.id);
    if (k == known.end() || !(n == *k->second)) out.history.push_back(n);  // else the other copy dropped it
  }
  while (out.history.size() > limit) out.history.pop_front();

  out.seen = std::move(theirs.seen);
  merge_map(base.seen, mine.seen, out.seen);
  out.baseline = std::move(theirs.baseline);
  merge_map(base.baseline, mine.baseline, out.baseline);
  return out;
}

namespace {

// The file as another copy may have left it; one that cannot be read or
// parsed (or is missing) holds nothing this copy has not seen.
Store read_theirs(const SavedStore& file, const Store& base) {
  auto bytes = read_file_capped(file.path(), file.max_bytes());
  if (!bytes.ok()) return base;
  auto theirs = parse_notification_store(*bytes);
  return theirs.ok() ? std::move(*theirs) : base;
}

// The merged store once it is written, for the caller to take in.
struct Written {
  Status status;
  Store merged;
};

// Merges and writes now or from the queue; true when done was told before this returned.
bool save_then(const std::shared_ptr<SavedStore>& file, Store mine, std::function<void(Written)> done) {
  const std::filesystem::path folder =
      file->path().parent_path().empty() ? std::filesystem::path(".") : file->path().parent_path();
  // The lock that the sweep at open takes, so that a copy of the program
  // opening the store does not remove this write's temporary file, and that
  // another copy's save takes, so that the merge reads the file as it is.
  // While that copy holds it the write goes in later, after any earlier one;
  // not having it for other reasons is no reason to keep the store from the disk.
  return LockedWork::shared().run(LockPlace{folder, true}, [file, mine = std::move(mine), done](bool) {
    const Store base = file->known();
    Store merged = merge_notification_stores(base, mine, read_theirs(*file, base));
    auto bytes = encode_notification_store(merged);
    if (!bytes.ok()) return done(Written{fail(bytes.error()), {}});
    if (!write_file_atomic(file->path(), *bytes).ok()) return done(Written{fail(std::string(kCannotSave)), {}});
    // What this copy's store holds from now on; the merged store only once
    // the caller takes it in (see save_notifications).
    file->set_known(mine);
    done(Written{{}, std::move(merged)});
  });
}

// Under the store lock, right after a write that ran before save_then returned.
void take_in(const std::shared_ptr<SavedStore>& file, Store& store, Written& written) {
  if (!written.status.ok()) return;
  store = written.merged;
  file->set_known(std::move(written.merged));
}

}  // namespace

void save_notifications(const std::shared_ptr<SavedStore>& file, Store& store, SaveDone done) {
  // A write that runs at once runs on this thread, before run() returns: the
  // store takes in the merge before the caller hears of it.
  auto now = std::make_shared<Written>();
  auto told = std::make_shared<SaveDone>(std::move(done));
  const bool ran = save_then(file, store, [now, told, caller = std::this_thread::get_id()](Written written) {
    if (std::this_thread::get_id() == caller) *now = std::move(written);
    else (*told)(std::move(written.status));
  });
  if (!ran) return;
  take_in(file, store, *now);
  (*told)(std::move(now->status));
}

Status save_notifications(const std::shared_ptr<SavedStore>& file, Store& store) {
  Status outcome;
  const std::filesystem::path path = file->path();
  save_notifications(file, store, [path, &outcome, caller = std::this_thread::get_id()](Status written) {
    if (!written) std::fprintf(stderr, "%s: %s\n", written.error().c_str(), path.c_str());
    if (std::this_thread::get_id() == caller) outcome = std::move(written);
  });
  return outcome;
}

Store load_notification_store(const std::filesystem::path& path, const LoadOptions& options) {
  {
    const FileLock lock = FileLock::take_folder(path.parent_path(), kStoreLockWait);
    if (lock.held()) remove_stale_temporaries(path);
  }
  auto bytes = read_file_capped(path, options.max_bytes);
  if (bytes.ok()) {
    auto store = parse_notification_store(*bytes);
    if (store.ok()) return std::move(*store);
  } else if (bytes.error() == "missing") {
    return Store{};
  }
  // The file exists but cannot be used: keep it aside before any save
  // replaces it, so the user's settings and history are not lost.
  std::error_code ec;
  if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec))) {
    std::filesystem::path kept = path;
    kept += options.bad_suffix;
    std::filesystem::rename(path, kept, ec);
  }
  return Store{};
}

}  // namespace corvane::notifications
