#include "net/http_client.hpp"
#include "shell/update_check.hpp"

namespace corvane::shell {

ReleaseFetch https_release_fetch(const Settings& settings) {
  net::HttpClientOptions options;
  options.total_timeout = settings.shell.update_timeout;
  options.connect_timeout = settings.shell.update_timeout;
  options.https_only = true;
  auto client = std::make_shared<net::HttpClient>(settings.http, options);
  const std::size_t cap = settings.shell.release_body_cap;
  return [client, cap](const std::string& url) -> std::optional<ReleaseReply> {
    net::HttpRequest request = net::HttpRequest::get(url);
    request.headers.emplace_back("Cache-Control", "no-cache");
    auto reply = client->send(request, cap);
    if (!reply.ok()) return std::nullopt;
    return ReleaseReply{reply->status, std::move(reply->body)};
  };
}

}  // namespace corvane::shell
