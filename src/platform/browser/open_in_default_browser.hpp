#pragma once
// Opens an https URL in the user's default browser. Any other URL, and any
// failure of the desktop, gives the one fixed sentence.
#include <string_view>

#include "core/result.hpp"
#include "platform/browser/uri_launcher.hpp"

namespace corvane {

inline constexpr std::string_view kBrowserOpenFailed = "Could not open your default browser.";

// True for an absolute https URL with a host, as GLib parses it strictly.
bool is_browser_url(std::string_view url);

Status open_in_default_browser(UriLauncher& launcher, std::string_view url);
// Through the desktop's default handler (GIO).
Status open_in_default_browser(std::string_view url);

}  // namespace corvane
