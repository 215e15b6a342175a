#pragma once
// The caller checks that every command repeats before it acts: the calling
// web view's label and the page it shows right now.
#include <string>
#include <string_view>

#include "commands/call.hpp"
#include "commands/url.hpp"
#include "core/result.hpp"
#include "core/settings.hpp"

namespace corvane::commands {

// The service host of a base URL such as "https://corvane.app"; empty when
// the base is not an https URL with a host.
std::string service_host_of(std::string_view base_url);

// Where the program's own pages come from and where the service lives.
struct Origins {
  std::string local_scheme = "corvane";   // the shell's custom scheme
  std::string local_host = "localhost";   // the host of that scheme's URLs
  std::string service_host = service_host_of(ServiceSettings{}.base_url);
  // The host name under which the shell itself serves pages over http(s).
  // This shell serves none (its pages come only from the custom scheme), so
  // it stays empty and no http page passes a local check: "localhost" over
  // http is any other local process, not the shell.
  std::string http_local_host;
};

// The two modes of guard_command_window, with their flag values.
enum class WindowMode : int { Mining = 0, Website = 1 };

inline constexpr std::string_view kCannotVerifyWindow = "Cannot verify window";
inline constexpr std::string_view kWindowCannotAct = "This window cannot perform that action";
inline constexpr std::string_view kWindowUnavailable = "Window unavailable";
inline constexpr std::string_view kWindowNotAuthorized = "Window not authorized";
inline constexpr std::string_view kNotificationsPagePath = "/pulse/notifications.html";

// Mining mode: label "mining" and a page of the local scheme (or of the
// shell's http host name, when it has one). Website mode: label "main" on the service's HTTPS origin.
Status guard_command_window(const CallerView& caller, WindowMode mode, const Origins& origins);

// Label "notifications" showing exactly the notifications page locally.
Status guard_notifications_window(const CallerView& caller, const Origins& origins);

// https, the service host byte for byte, port 443, no user name or password.
bool is_trusted_service_origin(const ParsedUrl& url, std::string_view service_host);

// The same test on URL text; false when the text does not parse. Used as the
// navigation filter of the web view "main".
bool is_trusted_service_url(std::string_view url, std::string_view service_host);

// The origins for these settings: the service host is that of the service
// base URL, so the checks follow the setting.
Origins origins_for(const Settings& settings);

}  // namespace corvane::commands
