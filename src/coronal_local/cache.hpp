#pragma once
// The detection thread's memory, "cache.json" in the detection folder: the
// last accepted download of each source, and the signature, rows and time of
// the last successful analysis.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "core/strict_json.hpp"

namespace corvane::coronal_local {

// One accepted download. The member order is the stored record's order.
struct Input {
  std::optional<std::string> etag;      // kept only when printable ASCII or tab
  std::optional<std::string> modified;  // the same rule
  std::string hash;                     // SHA-256 of the whole file, lower-case hex
  std::uint64_t t = 0;                  // DATE-OBS, Unix seconds
  std::uint64_t quality = 0;            // the QUALITY word

  bool operator==(const Input&) const = default;
};

using Inputs = std::map<std::string, Input>;  // by source key, byte order

struct Cache {
  Inputs inputs;
  std::string signature;                // of the last successful analysis
  json rows = json::array();            // its hole rows
  std::uint64_t last_analysis = 0;      // when it ended; 0 = never

  bool operator==(const Cache&) const = default;
};

inline constexpr std::string_view kCacheFileName = "cache.json";

// The `inputs` member: unknown members ignored, missing ones empty, a wrong
// type fails. Nothing when it cannot be read.
std::optional<Inputs> parse_cache_inputs(const json& value);

// One JSON document with a Cache at the top level; a member given twice
// anywhere makes it unreadable. Nothing when it cannot be read.
std::optional<Cache> parse_coronal_cache(std::string_view text);

// The compact text: members in declared order, rows' members in byte order.
Result<std::string> write_coronal_cache(const Cache& cache);

// "cache.json" of the folder, or the empty cache when it is missing,
// unreadable, of limit bytes or more, or malformed.
Cache load_coronal_cache(const std::filesystem::path& detection_dir, std::size_t limit);

// Rewrites "cache.json" whole through a temporary file; a failure leaves the old file.
Status save_coronal_cache(const std::filesystem::path& detection_dir, const Cache& cache);

}  // namespace corvane::coronal_local
