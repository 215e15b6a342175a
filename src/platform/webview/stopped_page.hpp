#pragma once
// The page a view shows once its web process ended more often than it is
// loaded again: it says the section stopped and offers to reload it.
#include <chrono>
#include <cstddef>
#include <string>

namespace corvane::platform {

// The page as HTML for a view whose page is reload_url, which ended `ends`
// times within the window. It runs no script and loads nothing: its button is
// a plain link to reload_url, a navigation the view's own filter allows.
std::string stopped_page_html(const std::string& reload_url, std::size_t ends, std::chrono::seconds window);

// The id of its button, for tests.
inline constexpr const char* kStoppedReloadId = "section-reload";

}  // namespace corvane::platform
