#pragma once
// The once-per-start release check and the 2-s desktop refresh.
#include <functional>
#include <optional>
#include <string>

#include "shell/app.hpp"

namespace corvane::shell {

struct ReleaseReply {
  long status = 0;
  std::string body;  // at most cap + 1 bytes, so an oversized body shows
};

// GET of the release record: no redirects, no-cache, the update time limit.
// Nothing on a transport failure.
using ReleaseFetch = std::function<std::optional<ReleaseReply>(const std::string& url)>;

// The text of the update box, or nothing when no newer release is offered.
std::optional<std::string> release_offer(const ReleaseReply& reply, const std::string& own_version,
                                         std::size_t body_cap);

// Thread body: runs once; every failure ends it silently.
void update_check(App& app, const std::string& own_version, const ReleaseFetch& fetch);

// One pass of desktop_refresh_loop (after its wait).
void desktop_refresh_pass(App& app);
// Thread body: waits 2 s, then a pass, forever.
void desktop_refresh_loop(AppHandle app);

inline constexpr const char* kRefreshScript = "window.dispatchEvent(new Event('cv-desktop-refresh'))";

}  // namespace corvane::shell

namespace corvane::shell {
// The release fetch over HTTPS: no redirects, "Cache-Control: no-cache", the
// update time limit and a body read of at most the cap.
ReleaseFetch https_release_fetch(const Settings& settings);
}  // namespace corvane::shell
