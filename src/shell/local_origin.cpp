#include "shell/local_origin.hpp"

#include <glib.h>

namespace corvane::shell {

namespace {
struct ParsedUrl {
  std::string scheme, host, user;
  bool has_password = false;
  bool ok = false;
};

ParsedUrl parse(const std::string& url) {
  ParsedUrl out;
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_HAS_PASSWORD, nullptr);
  if (!uri) return out;
  out.ok = true;
  if (const char* s = g_uri_get_scheme(uri)) out.scheme = s;
  for (char& c : out.scheme) c = g_ascii_tolower(c);
  if (const char* h = g_uri_get_host(uri)) out.host = h;
  if (const char* u = g_uri_get_user(uri)) out.user = u;
  out.has_password = g_uri_get_password(uri) != nullptr;
  g_uri_unref(uri);
  return out;
}
}  // namespace

std::string local_page_url(std::string_view page) {
  std::string url(kLocalOrigin);
  url += '/';
  url += page;
  return url;
}

bool is_local_origin_url(const std::string& url) {
  ParsedUrl u = parse(url);
  return u.ok && u.scheme == kLocalScheme && u.host == kLocalHost && u.user.empty() && !u.has_password;
}

LocalNavigation decide_local_navigation(const std::string& url, bool user_gesture) {
  if (is_local_origin_url(url)) return LocalNavigation::Allow;
  ParsedUrl u = parse(url);
  if (user_gesture && u.ok && u.scheme == "https" && !u.host.empty()) return LocalNavigation::OpenInBrowser;
  return LocalNavigation::Refuse;
}

bool is_browser_url(std::string_view url) {
  // A valid URI has no blanks or control bytes; GLib's parser lets some through.
  for (const char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
  const std::string text(url);
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  const bool ok = scheme && g_ascii_strcasecmp(scheme, "https") == 0 && host && *host;
  g_uri_unref(uri);
  return ok;
}

}  // namespace corvane::shell
