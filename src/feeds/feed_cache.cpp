#include "feeds/feed_cache.hpp"

#include <system_error>

#include "core/file_lock.hpp"
#include "core/files.hpp"
#include "feeds/feed_request.hpp"
#include "feeds/normalize/feed.hpp"

namespace corvane::solar {

namespace {

void append_text_or_null(std::string& out, const std::optional<std::string>& s) {
  out += s ? dump_compact(json(*s)) : "null";
}

bool is_u64(const json& v) { return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0); }

Result<std::uint64_t> read_u64(const json& entry, const char* name) {
  auto it = entry.find(name);
  if (it == entry.end()) return fail(std::string("missing ") + name);
  if (!is_u64(*it)) return fail(std::string("bad ") + name);
  return it->get<std::uint64_t>();
}

Result<std::optional<std::string>> read_text(const json& entry, const char* name) {
  auto it = entry.find(name);
  if (it == entry.end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string()) return fail(std::string("bad ") + name);
  return std::optional<std::string>(it->get<std::string>());
}

Result<Feed> read_feed(const json& entry) {
  if (!entry.is_object()) return fail("entry is not an object");
  Feed f;
  auto data = entry.find("data");
  if (data == entry.end()) return fail("missing data");
  f.data = *data;
  auto fetched = read_u64(entry, "fetched");
  auto checked = read_u64(entry, "checked");
  auto next = read_u64(entry, "next");
  auto failures = read_u64(entry, "failures");
  auto bytes = read_u64(entry, "bytes");
  for (auto* r : {&fetched, &checked, &next, &failures, &bytes})
    if (!r->ok()) return fail(r->error());
  if (*failures > 0xFFFFFFFFull) return fail("bad failures");
  f.fetched = *fetched;
  f.checked = *checked;
  f.next = *next;
  f.failures = static_cast<std::uint32_t>(*failures);
  f.bytes = *bytes;
  auto error = read_text(entry, "error");
  auto etag = read_text(entry, "etag");
  auto modified = read_text(entry, "modified");
  for (auto* r : {&error, &etag, &modified})
    if (!r->ok()) return fail(r->error());
  f.error = *error;
  // Validators go back out as request headers: one that is not plain counts as absent.
  f.etag = *etag && is_plain_header_value(**etag) ? *etag : std::nullopt;
  f.modified = *modified && is_plain_header_value(**modified) ? *modified : std::nullopt;
  auto history = entry.find("history");
  if (history != entry.end()) {
    if (!history->is_array()) return fail("bad history");
    f.history = history->get<std::vector<json>>();
  }
  return f;
}

// A feed key repeated at the top level keeps its last entry; a member
// repeated inside an entry refuses the file.
Result<json> parse_cache_document(std::string_view bytes) {
  // Data may be as deep as the provider documents it came from; the map, the
  // entry, the history list and a sample add four levels around it.
  auto doc = parse_strict_json(bytes, {.max_depth = kMaxDocumentDepth + 4, .top_level_last_wins = true});
  if (!doc.ok()) return doc;
  if (!doc->is_object()) return fail("not an object");
  return doc;
}

}  // namespace

namespace {

const Feed& entry_of(const Feed& f) { return f; }
const Feed& entry_of(const std::shared_ptr<const Feed>& f) { return *f; }

template <class Map>
std::string serialize_entries(const Map& feeds) {
  std::string out = "{";
  bool first = true;
  for (const auto& [key, held] : feeds) {
    const Feed& f = entry_of(held);
    if (!first) out += ',';
    first = false;
    out += dump_compact(json(key));
    out += ":{\"data\":";
    out += dump_compact(f.data);
    out += ",\"fetched\":" + std::to_string(f.fetched);
    out += ",\"checked\":" + std::to_string(f.checked);
    out += ",\"next\":" + std::to_string(f.next);
    out += ",\"failures\":" + std::to_string(f.failures);
    out += ",\"error\":";
    append_text_or_null(out, f.error);
    out += ",\"etag\":";
    append_text_or_null(out, f.etag);
    out += ",\"modified\":";
    append_text_or_null(out, f.modified);
    out += ",\"bytes\":" + std::to_string(f.bytes);
    out += ",\"history\":[";
    for (std::size_t i = 0; i < f.history.size(); ++i) {
      if (i) out += ',';
      out += dump_compact(f.history[i]);
    }
    out += "]}";
  }
  out += '}';
  return out;
}

}  // namespace

std::string serialize_feed_map(const FeedMap& feeds) { return serialize_entries(feeds); }
std::string serialize_feed_map(const SharedFeeds& feeds) { return serialize_entries(feeds); }

Result<FeedMap> parse_feed_cache(std::string_view bytes) {
  auto doc = parse_cache_document(bytes);
  if (!doc.ok()) return fail(doc.error());
  FeedMap feeds;
  for (auto it = doc->begin(); it != doc->end(); ++it) {
    auto feed = read_feed(it.value());
    if (!feed.ok()) return fail(it.key() + ": " + feed.error());
    feeds[it.key()] = std::move(*feed);
  }
  return feeds;
}

FeedMap load_feed_cache(const std::filesystem::path& file, std::uint64_t now,
                        const std::function<std::uint64_t()>& random64) {
  {
    const FileLock lock = FileLock::take_folder(file.parent_path(), kStoreLockWait);
    if (lock.held()) remove_stale_temporaries(file);
  }
  auto bytes = read_file_capped(file, kCacheLimit);
  if (!bytes.ok()) return {};
  auto feeds = parse_feed_cache(*bytes);
  if (!feeds.ok()) return {};
  for (auto& [key, f] : *feeds) f.next = now + random64() % 30;
  return std::move(*feeds);
}

bool save_feed_cache(const std::filesystem::path& file, const std::string& text) {
  return write_feed_cache(file, text) == CacheSave::Written;
}

CacheSave write_feed_cache(const std::filesystem::path& file, const std::string& text) {
  if (text.size() > kCacheLimit) return CacheSave::TooLarge;
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  // The lock that the sweep at open takes, so that a copy of the program
  // opening the cache does not remove this write's temporary file. Not
  // having it is no reason to keep the cache from the disk.
  const FileLock lock = FileLock::take_folder(file.parent_path(), kStoreLockWait);
  return write_file_atomic(file, text).ok() ? CacheSave::Written : CacheSave::WriteFailed;
}

}  // namespace corvane::solar
