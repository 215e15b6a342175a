#include "platform/browser/open_in_default_browser.hpp"

#include <string>

#include <glib.h>

#include "platform/browser/gio_uri_launcher.hpp"

namespace corvane {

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

Status open_in_default_browser(UriLauncher& launcher, std::string_view url) {
  if (!is_browser_url(url) || !launcher.launch(std::string(url))) return fail(std::string(kBrowserOpenFailed));
  return {};
}

Status open_in_default_browser(std::string_view url) {
  GioUriLauncher launcher;
  return open_in_default_browser(launcher, url);
}

}  // namespace corvane
