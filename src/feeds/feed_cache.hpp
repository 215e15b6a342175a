#pragma once
// "solar-cache-v2.json": the feed map kept across runs.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "feeds/state.hpp"

namespace corvane::feeds {

inline constexpr std::size_t kCacheLimit = 16'000'000;

// Compact JSON: entries in byte order of their keys, each Feed's members in
// declared order, every value object in byte order of its member names.
std::string serialize_feed_map(const FeedMap& feeds);
std::string serialize_feed_map(const SharedFeeds& feeds);

// Strict reading of the whole document; any fault refuses the whole file.
Result<FeedMap> parse_feed_cache(std::string_view bytes);

// Start-up reading: a missing, oversized or malformed file gives an empty map.
// Every loaded entry becomes due at now + (random mod 30). Temporary files
// that killed writes left beside it are removed first, under the lock (its
// folder's flock) that every write takes across processes.
FeedMap load_feed_cache(const std::filesystem::path& file, std::uint64_t now,
                        const std::function<std::uint64_t()>& random64);

// Writes the serialised map unless it is over the limit; failures are silent
// by design (the next stored result writes the whole map again). Returns
// whether the file was replaced.
bool save_feed_cache(const std::filesystem::path& file, const std::string& text);

// The same write, telling why the file stayed as it was.
enum class CacheSave { Written, TooLarge, WriteFailed };
CacheSave write_feed_cache(const std::filesystem::path& file, const std::string& text);

}  // namespace corvane::feeds
