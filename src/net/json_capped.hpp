#pragma once
// A JSON document fetched in one GET with a 4,000,000-byte body cap.
#include <optional>
#include <string>

#include "core/strict_json.hpp"
#include "net/http_client.hpp"

namespace corvane::net {

inline constexpr std::size_t kJsonCappedMaxBytes = 4'000'000;

// The decoded body of a 2xx reply, or nothing on any failure: transport error,
// a status outside 200-299 (redirects are not followed, so 3xx is not data),
// a body over the cap, or a body that is not strict JSON. The time limit is the client's.
std::optional<json> get_json_capped(const HttpClient& client, const std::string& url);

}  // namespace corvane::net
