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

}  // namespace corvane::shell
