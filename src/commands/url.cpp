#include "commands/url.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>

namespace corvane::commands {

namespace {

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

std::optional<std::string> part(CURLU* u, CURLUPart which, unsigned flags = 0) {
  char* out = nullptr;
  if (curl_url_get(u, which, &out, flags) != CURLUE_OK || !out) return std::nullopt;
  std::string s(out);
  curl_free(out);
  return s;
}

void lower(std::string& s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
}

}  // namespace

Result<ParsedUrl> parse_url(std::string_view text) {
  std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
  if (!u) return fail("out of memory");
  // Any scheme (the shell's own among them); nothing guessed, nothing added.
  std::string owned(text);
  if (owned.find('\0') != std::string::npos) return fail("not a URL");
  if (curl_url_set(u.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return fail("not a URL");

  ParsedUrl url;
  url.scheme = part(u.get(), CURLUPART_SCHEME).value_or("");
  lower(url.scheme);
  if (url.scheme.empty()) return fail("not a URL");
  url.host = part(u.get(), CURLUPART_HOST).value_or("");
  if (url.scheme == "http" || url.scheme == "https") lower(url.host);
  if (auto p = part(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT)) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(p->data(), p->data() + p->size(), value);
    if (ec != std::errc() || end != p->data() + p->size() || value > 65535) return fail("bad port");
    url.port = static_cast<std::uint16_t>(value);
  }
  url.user = part(u.get(), CURLUPART_USER).value_or("");
  url.password = part(u.get(), CURLUPART_PASSWORD);
  url.path = part(u.get(), CURLUPART_PATH).value_or("");
  url.query = part(u.get(), CURLUPART_QUERY).value_or("");
  return url;
}

}  // namespace corvane::commands
