#pragma once
// The once-per-start release check and the periodic desktop refresh.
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

// The release check, a thread whose one cycle runs once; every failure ends
// it silently.
class UpdateCheck {
 public:
  UpdateCheck(App& app, std::string own_version, ReleaseFetch fetch)
      : app_(&app), own_version_(std::move(own_version)), fetch_(std::move(fetch)) {}
  void cycle();

 private:
  App* app_;
  std::string own_version_;
  ReleaseFetch fetch_;
};

// The refresh event into the website, while it is there.
class DesktopRefresh {
 public:
  explicit DesktopRefresh(App& app) : app_(&app) {}
  void cycle();

 private:
  App* app_;
};

inline constexpr const char* kRefreshScript = "window.dispatchEvent(new Event('cv-desktop-refresh'))";

}  // namespace corvane::shell

namespace corvane::shell {
// The release fetch over HTTPS: no redirects, "Cache-Control: no-cache", the
// update time limit and a body read of at most the cap.
ReleaseFetch https_release_fetch(const Settings& settings);
}  // namespace corvane::shell
