#include "pairing/key_client.hpp"

#include <curl/curl.h>

namespace corvane::pairing {
namespace {

struct Sink {
  std::string body;
  std::size_t cap = 0;
  bool over = false;
};

std::size_t write_capped(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t n = size * count;
  if (sink->body.size() + n > sink->cap) {
    sink->over = true;
    return 0;  // aborts the transfer: an oversized reply is a failed fetch
  }
  sink->body.append(data, n);
  return n;
}

class CurlKeyFetcher final : public KeyFetcher {
 public:
  CurlKeyFetcher(const HttpSettings& http, const MiningSettings& mining) : http_(http), mining_(mining) {}

  Result<KeyReply> get(const std::string& url) override {
    CURL* h = curl_easy_init();
    if (!h) return fail("Connection unavailable");
    Sink sink;
    sink.cap = mining_.identity_key_reply_cap;
    curl_slist* connect_to = nullptr;
    for (const auto& entry : http_.connect_to) connect_to = curl_slist_append(connect_to, entry.c_str());
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(mining_.identity_key_timeout.count()));
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!http_.ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, http_.ca_file.c_str());
    if (connect_to) curl_easy_setopt(h, CURLOPT_CONNECT_TO, connect_to);
    curl_easy_setopt(h, CURLOPT_USERAGENT, http_.user_agent.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write_capped);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    CURLcode rc = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(h);
    curl_slist_free_all(connect_to);
    if (rc != CURLE_OK || sink.over) return fail("Connection unavailable");
    return KeyReply{status, std::move(sink.body)};
  }

 private:
  HttpSettings http_;
  MiningSettings mining_;
};

}  // namespace

std::unique_ptr<KeyFetcher> make_key_fetcher(const HttpSettings& http, const MiningSettings& mining) {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!ready) return nullptr;
  return std::make_unique<CurlKeyFetcher>(http, mining);
}

}  // namespace corvane::pairing
