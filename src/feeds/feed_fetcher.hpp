#pragma once
// The feed thread's network side: one client built when the thread starts.
#include <chrono>
#include <cstddef>
#include <string>

#include "core/settings/feeds.hpp"
#include "core/settings/http.hpp"
#include "feeds/feed_engine.hpp"

namespace corvane::feeds {

// What a fetcher's client is built with.
struct FetcherLimits {
  std::string user_agent;
  std::chrono::milliseconds connect_timeout;
  std::chrono::milliseconds total_timeout;  // connection, head and body
  std::size_t body_limit;
};

// One client for every request of the fetcher: its own User-Agent, no
// redirects, no decoding by the client, bodies capped at the limit. Errors
// before the reply head are "no answer"; errors after it are a read error or
// the cap.
Fetcher make_http_fetcher(const HttpSettings& http, const FetcherLimits& limits);

// The feed thread's: connect 5 s, whole request 15 s, the feed body limit.
Fetcher make_http_fetcher(const HttpSettings& http, const FeedSettings& feeds);

}  // namespace corvane::feeds
