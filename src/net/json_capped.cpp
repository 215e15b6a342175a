/*
 * Fetches one document through the given client, parses it, and turns request, status and parse
 * failures into nullopt.
 */
#include "net/json_capped.hpp"

namespace corvane::net {

std::optional<json> get_json_capped(const HttpClient& client, const std::string& url) {
  auto reply = client.get(url, kJsonCappedMaxBytes);
  if (!reply || !reply->is_success()) return std::nullopt;
  auto value = parse_strict_json(reply->body);
  if (!value) return std::nullopt;
  return std::move(value).value();
}

}  // namespace corvane::net
