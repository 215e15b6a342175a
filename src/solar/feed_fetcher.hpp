#pragma once
// The feed thread's network side: one client built when the thread starts.
#include "core/settings/feeds.hpp"
#include "core/settings/http.hpp"
#include "solar/feed_thread.hpp"

namespace corvane::solar {

// Connect 5 s, whole request 15 s, own User-Agent, no decoding by the client,
// bodies capped at the feed limit. Errors before the reply head are "no
// answer"; errors after it are a read error or the cap.
Fetcher make_http_fetcher(const HttpSettings& http, const FeedSettings& feeds);

}  // namespace corvane::solar
