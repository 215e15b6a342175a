/*
 * Supplies the steps of cached_fetch that do not depend on the key type: judging a kept reply's
 * age and building the client.
 */
#include "space_view/cached_fetch.hpp"

#include <exception>

namespace corvane::space_view {

bool is_fresh(const CachedReply& entry, std::int64_t now, std::optional<std::int64_t> fresh_seconds) {
  if (!fresh_seconds) return true;
  const std::int64_t age = now - entry.stored_at;
  return age >= 0 && age < *fresh_seconds;
}

std::optional<net::HttpClient> fetch_client(const HttpSettings& http, std::chrono::milliseconds connect_timeout,
                                       std::chrono::milliseconds total_timeout) {
  try {
    return net::HttpClient(http, net::HttpClientOptions{connect_timeout, total_timeout, false, false});
  } catch (const std::exception&) {
    // A failed construction becomes an empty result, which cached_fetch answers with the command's
    // own sentence.
    return std::nullopt;
  }
}

}  // namespace corvane::space_view
