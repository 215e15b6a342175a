// One feed key per binary (FUZZ_FEED_KEY): bytes are read the way the feed
// thread reads them, then normalised. Besides crashes and sanitizer reports,
// a second run must give the same bytes and stay within the nesting cap.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/strict_json.hpp"
#include "feeds/normalize/feed.hpp"

namespace {
constexpr std::uint64_t kNow = 1'715'342'400;  // 2024-05-10T12:00:00Z, the seeds' reference time
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto document = corvane::parse_strict_tree(text);
  if (!document.ok()) return 0;
  auto first = corvane::feeds::normalize_feed(FUZZ_FEED_KEY, document->root(), kNow);
  auto second = corvane::feeds::normalize_feed(FUZZ_FEED_KEY, document->root(), kNow);
  if (first.ok() != second.ok()) std::abort();
  if (!first.ok()) {
    if (first.error() != second.error() || first.error().empty()) std::abort();
    return 0;
  }
  if (first->dump() != second->dump()) std::abort();
  if (corvane::feeds::json_depth(*first, corvane::feeds::kMaxDocumentDepth) > corvane::feeds::kMaxDocumentDepth)
    std::abort();
  return 0;
}
