#pragma once
// The program's own origin, corvane://localhost/, and where its pages may go.
#include <string>
#include <string_view>

namespace corvane::shell {

inline constexpr std::string_view kLocalScheme = "corvane";
inline constexpr std::string_view kLocalHost = "localhost";
inline constexpr std::string_view kLocalOrigin = "corvane://localhost";

// "corvane://localhost/" followed by the page path (without its leading slash).
std::string local_page_url(std::string_view page);

// True for URLs of the scheme "corvane" with the host "localhost".
bool is_local_origin_url(const std::string& url);

enum class LocalNavigation { Allow, Refuse, OpenInBrowser };

// A local web view navigates only within the local origin. A link the user
// followed elsewhere opens in the default browser, https only; anything else
// is refused.
LocalNavigation decide_local_navigation(const std::string& url, bool user_gesture);

inline constexpr std::string_view kBrowserOpenFailed = "Could not open your default browser.";

// True for an absolute https URL with a host, as GLib parses it strictly: the
// only links the program hands to the default browser.
bool is_browser_url(std::string_view url);

}  // namespace corvane::shell
