/*
 * Splits a URL with net::UrlParts and normalises the pieces so that callers can compare them
 * directly, reporting bad input as a failed Result.
 */
#include "commands/url.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <new>

#include "net/url_parts.hpp"

namespace corvane::commands {

namespace {

void lower(std::string& s) {
  // Taking unsigned char matters: std::tolower is undefined for negative values, which bytes above
  // 127 can be in a plain char.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
}

}  // namespace

Result<ParsedUrl> parse_url(std::string_view text) {
  std::optional<net::UrlParts> u;
  try {
    // Any scheme (the shell's own among them); nothing guessed, nothing added.
    u = net::UrlParts::parse(text, net::SchemeRule::any);
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
  if (!u) return fail("not a URL");

  using net::UrlPart;
  ParsedUrl url;
  url.scheme = u->get(UrlPart::scheme).value_or("");
  // Must come before the http/https comparison below, or "HTTPS" would leave its host in mixed
  // case.
  lower(url.scheme);
  if (url.scheme.empty()) return fail("not a URL");
  url.host = u->get(UrlPart::host).value_or("");
  if (url.scheme == "http" || url.scheme == "https") lower(url.host);
  if (auto p = u->get(UrlPart::port, net::PortRule::default_for_scheme)) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(p->data(), p->data() + p->size(), value);
    // The whole text must be digits and in range before narrowing; 99999 cast to 16 bits would
    // become 34463.
    if (ec != std::errc() || end != p->data() + p->size() || value > 65535) return fail("bad port");
    url.port = static_cast<std::uint16_t>(value);
  }
  url.user = u->get(UrlPart::user).value_or("");
  // Stays optional, so an absent password can be told from an empty one.
  url.password = u->get(UrlPart::password);
  url.path = u->get(UrlPart::path).value_or("");
  url.query = u->get(UrlPart::query).value_or("");
  return url;
}

}  // namespace corvane::commands
