#pragma once
// One feed request: its address, and the classification of the answer into
// new data, "not modified", or one failure sentence.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "core/settings/feeds.hpp"
#include "core/strict_json.hpp"

namespace corvane::feeds {

// The row's endpoint with the query of its request window at time now.
std::string feed_request_url(const FeedRow& row, std::uint64_t now);

// What came back from the network, before any interpretation.
struct FetchAnswer {
  enum class Body { Complete, ReadError, TooLarge };
  bool answered = false;  // false: no connection, time limit or protocol failure
  long status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // as received
  std::string body;
  Body body_state = Body::Complete;
};

struct FeedOutcome {
  enum class Kind { Data, NotModified, Failure };
  Kind kind = Kind::Failure;
  json data;                            // Kind::Data
  std::string error;                    // Kind::Failure
  std::optional<std::string> etag;      // Kind::Data
  std::optional<std::string> modified;  // Kind::Data
  std::uint64_t body_bytes = 0;         // Kind::Data: size as received
};

using Normalizer = std::function<Result<json>(const std::string& key, const JsonNode& document, std::uint64_t now)>;

FeedOutcome classify_answer(const std::string& key, const FetchAnswer& answer, std::uint64_t now,
                            const Normalizer& normalize, std::size_t decoded_limit = 5'000'000);

// Inflates a gzip body (one or more members) through a 32 KiB buffer.
// Errors: "Invalid compressed response", "Decoded response exceeds limit".
Result<std::string> gunzip_capped(const std::string& compressed, std::size_t limit);

// Every byte is a tab or visible ASCII (32-126): safe to send back as a header.
bool is_plain_header_value(std::string_view value);

// A header's value when every byte is a tab or visible ASCII (32-126).
std::optional<std::string> plain_header(const FetchAnswer& answer, const std::string& name);

}  // namespace corvane::feeds
