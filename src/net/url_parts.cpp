/*
 * Wraps libcurl's URL handle so that a text is parsed once and its parts are then read as separate
 * strings. parse() moves the filled handle into the UrlParts it returns, get() reads from that
 * handle, and Release frees it.
 */
#include "net/url_parts.hpp"

#include <curl/curl.h>

#include <new>

namespace corvane::net {

namespace {

CURLUPart curl_part(UrlPart part) {
  switch (part) {
    case UrlPart::url:
      return CURLUPART_URL;
    case UrlPart::scheme:
      return CURLUPART_SCHEME;
    case UrlPart::user:
      return CURLUPART_USER;
    case UrlPart::password:
      return CURLUPART_PASSWORD;
    case UrlPart::host:
      return CURLUPART_HOST;
    case UrlPart::port:
      return CURLUPART_PORT;
    case UrlPart::path:
      return CURLUPART_PATH;
    case UrlPart::query:
      return CURLUPART_QUERY;
  }
  return CURLUPART_URL;
}

}  // namespace

void UrlParts::Release::operator()(Curl_URL* u) const { curl_url_cleanup(u); }

std::optional<UrlParts> UrlParts::parse(std::string_view text, SchemeRule schemes) {
  // libcurl reads up to the first zero byte; a URL that holds one would be
  // judged by its prefix.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  std::unique_ptr<Curl_URL, Release> u(curl_url());
  if (!u) throw std::bad_alloc();
  // libcurl reads a C string, and a string_view need not end in a zero byte.
  const std::string owned(text);
  const unsigned flags = schemes == SchemeRule::any ? CURLU_NON_SUPPORT_SCHEME : 0;
  if (curl_url_set(u.get(), CURLUPART_URL, owned.c_str(), flags) != CURLUE_OK) return std::nullopt;
  return UrlParts(std::move(u));
}

std::optional<std::string> UrlParts::get(UrlPart part, PortRule ports) const {
  char* out = nullptr;
  const unsigned flags = ports == PortRule::default_for_scheme ? CURLU_DEFAULT_PORT : 0;
  if (curl_url_get(handle_.get(), curl_part(part), &out, flags) != CURLUE_OK || !out) return std::nullopt;
  std::string text(out);
  // libcurl allocated this text for the caller, so it goes back through curl_free once copied.
  curl_free(out);
  return text;
}

}  // namespace corvane::net
