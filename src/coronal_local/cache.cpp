/*
 * Moves the detection cache between its struct and its JSON file. Loading is a capped read, a
 * strict parse and then typed member readers, and a failure at any of these stages gives an empty
 * cache instead of an error. Saving builds the complete text first and then replaces the file, and
 * it does report failures.
 */
#include "coronal_local/cache.hpp"

#include "core/files.hpp"

namespace corvane::coronal_local {

namespace {

// A missing member is a success that leaves out at its default; only a wrong type fails. A null
// counts as a wrong type here, unlike in read_optional_text.
bool read_text(const json& object, const char* name, std::string& out) {
  auto it = object.find(name);
  if (it == object.end()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

bool read_optional_text(const json& object, const char* name, std::optional<std::string>& out) {
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

bool read_u64(const json& object, const char* name, std::uint64_t& out) {
  auto it = object.find(name);
  if (it == object.end()) return true;
  // A negative number or one with a fraction is refused, not converted.
  if (!it->is_number_unsigned()) return false;
  out = it->get<std::uint64_t>();
  return true;
}

std::optional<Input> parse_input(const json& value) {
  if (!value.is_object()) return std::nullopt;
  Input in;
  if (!read_optional_text(value, "etag", in.etag) || !read_optional_text(value, "modified", in.modified) ||
      !read_text(value, "hash", in.hash) || !read_u64(value, "t", in.t) || !read_u64(value, "quality", in.quality))
    return std::nullopt;
  return in;
}

ordered_json optional_text(const std::optional<std::string>& text) {
  // The null is read back by read_optional_text as no value, so an absent text survives a save and
  // a load.
  return text ? ordered_json(*text) : ordered_json(nullptr);
}

}  // namespace

std::optional<Inputs> parse_cache_inputs(const json& value) {
  if (!value.is_object()) return std::nullopt;
  Inputs inputs;
  for (auto it = value.begin(); it != value.end(); ++it) {
    auto in = parse_input(it.value());
    // One bad record rejects the whole map, so a partly read set of inputs is never returned.
    if (!in) return std::nullopt;
    inputs.emplace(it.key(), std::move(*in));
  }
  return inputs;
}

std::optional<Cache> parse_coronal_cache(std::string_view text) {
  auto doc = parse_strict_json(text);
  if (!doc.ok() || !doc->is_object()) return std::nullopt;
  Cache cache;
  if (auto it = doc->find("inputs"); it != doc->end()) {
    auto inputs = parse_cache_inputs(*it);
    if (!inputs) return std::nullopt;
    cache.inputs = std::move(*inputs);
  }
  if (!read_text(*doc, "signature", cache.signature)) return std::nullopt;
  if (auto it = doc->find("rows"); it != doc->end()) {
    if (!it->is_array()) return std::nullopt;
    // Only the kind of each row is checked here; its members are left unexamined.
    for (const json& row : *it)
      if (!row.is_object()) return std::nullopt;
    // Takes the rows out of the document; the other members stay intact, so last_analysis can
    // still be read below.
    cache.rows = std::move(*it);
  }
  if (!read_u64(*doc, "last_analysis", cache.last_analysis)) return std::nullopt;
  return cache;
}

Result<std::string> write_coronal_cache(const Cache& cache) {
  // An ordered_json keeps insertion order, so the order of the assignments below is the order in
  // the file.
  ordered_json inputs = ordered_json::object();
  for (const auto& [key, in] : cache.inputs) {
    ordered_json record = ordered_json::object();
    record["etag"] = optional_text(in.etag);
    record["modified"] = optional_text(in.modified);
    record["hash"] = in.hash;
    record["t"] = in.t;
    record["quality"] = in.quality;
    inputs[key] = std::move(record);
  }
  // The strict handler throws on text that is not valid UTF-8, which becomes an ordinary failure
  // below.
  try {
    // Each part dumped on its own: the rows keep their byte-ordered members.
    std::string out = "{\"inputs\":" + inputs.dump(-1, ' ', false, json::error_handler_t::strict);
    // Wrapping the signature in json gives it its quotes and escapes.
    out += ",\"signature\":" + json(cache.signature).dump(-1, ' ', false, json::error_handler_t::strict);
    out += ",\"rows\":" + cache.rows.dump(-1, ' ', false, json::error_handler_t::strict);
    out += ",\"last_analysis\":" + std::to_string(cache.last_analysis) + "}";
    return out;
  } catch (const json::exception&) {
    return fail("Cache is not valid UTF-8");
  }
}

Cache load_coronal_cache(const std::filesystem::path& detection_dir, std::size_t limit) {
  // Without this, limit - 1 would wrap around to the largest size and remove the cap.
  if (limit == 0) return {};
  auto bytes = read_file_capped(detection_dir / kCacheFileName, limit - 1);
  if (!bytes.ok()) return {};
  auto cache = parse_coronal_cache(*bytes);
  return cache ? std::move(*cache) : Cache{};
}

Status save_coronal_cache(const std::filesystem::path& detection_dir, const Cache& cache) {
  // Done before the file is touched, so a cache that cannot be written as text leaves the old file
  // alone.
  auto text = write_coronal_cache(cache);
  if (!text.ok()) return fail(text.error());
  return write_file_atomic(detection_dir / kCacheFileName, *text);
}

}  // namespace corvane::coronal_local
