#pragma once
// Turns one provider document of a public space-weather feed into the feed's
// bounded record, or one failure sentence. Pure: no clock, no I/O, no state.
#include <cstdint>
#include <string_view>

#include "core/result.hpp"
#include "core/strict_json.hpp"

namespace corvane::feeds {

// Deeper documents are refused before any member is copied; the strict
// reader refuses them already, this guards values built any other way.
inline constexpr std::size_t kMaxDocumentDepth = StrictJsonOptions{}.max_depth;

Result<json> normalize_feed(std::string_view key, const JsonNode& document, std::uint64_t now);
// The same for a document made as nlohmann values (tests, fixtures).
Result<json> normalize_feed(std::string_view key, const json& document, std::uint64_t now);

// Nesting depth of a value (objects and arrays together; a scalar is 0),
// measured without recursion and abandoned once it exceeds `limit`.
std::size_t json_depth(const JsonNode& value, std::size_t limit);
std::size_t json_depth(const json& value, std::size_t limit);

}  // namespace corvane::feeds
