#include "pairing/key_client.hpp"

#include "net/http_client.hpp"

namespace corvane::pairing {
namespace {

class HttpKeyFetcher final : public KeyFetcher {
 public:
  HttpKeyFetcher(const HttpSettings& http, const MiningSettings& mining)
      : client_(http, net::HttpClientOptions{.connect_timeout = mining.identity_key_timeout,
                                        .total_timeout = mining.identity_key_timeout,
                                        .https_only = true,
                                        .accept_compressed = false}),
        cap_(mining.identity_key_reply_cap) {}

  Result<KeyReply> get(const std::string& url) override {
    // A reply over the cap aborts the transfer and counts as a failed fetch.
    auto reply = client_.get(url, cap_);
    if (!reply) return fail("Connection unavailable");
    return KeyReply{reply->status, std::move(reply->body)};
  }

 private:
  net::HttpClient client_;
  std::size_t cap_;
};

}  // namespace

std::unique_ptr<KeyFetcher> desktop_http_client(const HttpSettings& http, const MiningSettings& mining) {
  return std::make_unique<HttpKeyFetcher>(http, mining);
}

std::string key_url(const ServiceSettings& service, const MiningSettings& mining) {
  return service.base_url + mining.identity_key_path;
}

}  // namespace corvane::pairing
