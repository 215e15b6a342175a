#include "feeds/feed_fetcher.hpp"

#include <memory>

#include "net/http_client.hpp"

namespace corvane::feeds {

Fetcher make_http_fetcher(const HttpSettings& http, const FeedSettings& feeds) {
  return make_http_fetcher(http, FetcherLimits{feeds.user_agent, feeds.connect_timeout, feeds.total_timeout, feeds.body_limit});
}

Fetcher make_http_fetcher(const HttpSettings& http, const FetcherLimits& limits) {
  net::HttpClientOptions options;
  options.connect_timeout = limits.connect_timeout;
  options.total_timeout = limits.total_timeout;
  auto client = std::make_shared<net::HttpClient>(http, options);
  const std::string user_agent = limits.user_agent;
  const std::size_t cap = limits.body_limit;
  return [client, user_agent, cap](const std::string& url, const std::map<std::string, std::string>& headers) {
    net::HttpRequest request = net::HttpRequest::get(url);
    request.headers.emplace_back("User-Agent", user_agent);
    for (const auto& [name, value] : headers) request.headers.emplace_back(name, value);

    FetchAnswer answer;
    std::optional<net::HttpReplyHead> head;
    net::HttpStreamHandler handler;
    handler.on_head = [&](const net::HttpReplyHead& h) {
      head = h;
      return true;
    };
    handler.on_data = [&](std::string_view chunk) {
      answer.body.append(chunk);
      return true;
    };
    auto result = client->stream(request, cap, handler);
    if (!head) return answer;  // no answer at all
    answer.answered = true;
    answer.status = head->status;
    answer.headers = head->headers.entries();
    if (!result.ok()) {
      answer.body_state = result.error().kind == net::HttpErrorKind::BodyTooLarge ? FetchAnswer::Body::TooLarge
                                                                           : FetchAnswer::Body::ReadError;
    }
    return answer;
  };
}

}  // namespace corvane::feeds
