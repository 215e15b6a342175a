#pragma once
// The caller checks that every command repeats before it acts: the calling
// web view's label and the page it shows right now.
#include <string>
#include <string_view>

#include "commands/call.hpp"
#include "commands/url.hpp"
#include "core/result.hpp"

namespace corvane::commands {

// Where the program's own pages come from and where the service lives.
struct Origins {
  std::string local_scheme = "corvane";   // the shell's custom scheme
  std::string local_host = "localhost";   // the shell's own local host name
  std::string service_host = "corvane.app";
};

// The two modes of guard_command_window, with their flag values.
enum class WindowMode : int { Mining = 0, Website = 1 };

inline constexpr std::string_view kCannotVerifyWindow = "Cannot verify window";
inline constexpr std::string_view kWindowCannotAct = "This window cannot perform that action";
inline constexpr std::string_view kWindowUnavailable = "Window unavailable";
inline constexpr std::string_view kWindowNotAuthorized = "Window not authorized";
inline constexpr std::string_view kNotificationsPagePath = "/pulse/notifications.html";

// Mining mode: label "mining" and a page of the local scheme or the local
// host name. Website mode: label "main" on the service's HTTPS origin.
Status guard_command_window(const CallerView& caller, WindowMode mode, const Origins& origins);

// Label "notifications" showing exactly the notifications page locally.
Status guard_notifications_window(const CallerView& caller, const Origins& origins);

// https, the service host byte for byte, port 443, no user name or password.
bool is_trusted_service_origin(const ParsedUrl& url, std::string_view service_host);

// The same test on URL text; false when the text does not parse. Used as the
// navigation filter of the web view "main".
bool is_trusted_service_url(std::string_view url, std::string_view service_host);

// The service host of a base URL such as "https://corvane.app"; empty when
// the base is not an https URL with a host.
std::string service_host_of(std::string_view base_url);

}  // namespace corvane::commands
