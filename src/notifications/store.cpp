#include "notifications/store.hpp"

#include <cstdio>
#include <memory>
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

namespace {

// Encodes now, writes now or from the queue; true when done was told before this returned.
bool save_then(const std::filesystem::path& path, const Store& store, SaveDone done) {
  auto bytes = encode_notification_store(store);
  if (!bytes.ok()) {
    done(fail(bytes.error()));
    return true;
  }
  // The lock that the sweep at open takes, so that a copy of the program
  // opening the store does not remove this write's temporary file. While
  // that copy holds it the write goes in later, after any earlier one; not
  // having it for other reasons is no reason to keep the store from the disk.
  auto told = std::make_shared<SaveDone>(std::move(done));
  return LockedWork::shared().run(
      LockPlace{path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path(), true},
      [path, text = std::move(*bytes), told](bool) {
        (*told)(write_file_atomic(path, text).ok() ? Status{} : fail(std::string(kCannotSave)));
      });
}

}  // namespace

void save_notifications(const std::filesystem::path& path, const Store& store, SaveDone done) {
  (void)save_then(path, store, std::move(done));
}

Status save_notifications(const std::filesystem::path& path, const Store& store) {
  // Read here only when the write ran before save_then returned.
  auto outcome = std::make_shared<Status>();
  const bool now = save_then(path, store, [path, outcome](Status written) {
    if (!written) std::fprintf(stderr, "%s: %s\n", written.error().c_str(), path.c_str());
    *outcome = std::move(written);
  });
  return now ? *outcome : Status{};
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
