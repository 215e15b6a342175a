/*
 * Decides whether a calling web view may act, from its label and the URL it shows at that moment.
 * Each guard reads the current URL, parses it and compares it with Origins, returning an empty
 * Status to allow and a fixed sentence to refuse. origins_for derives the service host from the
 * settings, and the website check and the URL filter both end in is_trusted_service_origin.
 */
#include "commands/guards.hpp"

#include "commands/command_table.hpp"

namespace corvane::commands {

namespace {
Status refuse(std::string_view sentence) { return fail(std::string(sentence)); }
}  // namespace

bool is_trusted_service_origin(const ParsedUrl& url, std::string_view service_host) {
  // An empty service host matches nothing, so a base URL that service_host_of turns into an empty
  // string refuses every page instead of pairing with an empty URL host.
  return url.scheme == "https" && !url.host.empty() && !service_host.empty() && url.host == service_host &&
         url.port == 443 && url.user.empty() && !url.password.has_value();
}

bool is_trusted_service_url(std::string_view url, std::string_view service_host) {
  auto parsed = parse_url(url);
  return parsed.ok() && is_trusted_service_origin(*parsed, service_host);
}

std::string service_host_of(std::string_view base_url) {
  auto parsed = parse_url(base_url);
  if (!parsed.ok() || parsed->scheme != "https") return {};
  return parsed->host;
}

Origins origins_for(const Settings& settings) {
  Origins origins;
  origins.service_host = service_host_of(settings.service.base_url);
  return origins;
}

Status guard_command_window(const CallerView& caller, WindowMode mode, const Origins& origins) {
  auto text = caller.current_url();
  // A URL that cannot be read gets a different sentence from one that is read but does not parse.
  if (!text.ok()) return refuse(kCannotVerifyWindow);
  auto url = parse_url(*text);
  if (!url.ok()) return refuse(kWindowCannotAct);
  std::string label = caller.label();
  if (mode == WindowMode::Website) {
    if (label == kSiteIdentity.webview && is_trusted_service_origin(*url, origins.service_host)) return {};
    return refuse(kWindowCannotAct);
  }
  const bool shell_host = !origins.http_local_host.empty() && url->host == origins.http_local_host;
  if (label == kMiningPanel.webview && (url->scheme == origins.local_scheme || shell_host)) return {};
  return refuse(kWindowCannotAct);
}

Status guard_notifications_window(const CallerView& caller, const Origins& origins) {
  auto text = caller.current_url();
  if (!text.ok()) return refuse(kWindowUnavailable);
  auto url = parse_url(*text);
  if (!url.ok()) return refuse(kWindowNotAuthorized);
  bool local = url->scheme == origins.local_scheme ||
               (url->scheme == "http" && !origins.http_local_host.empty() && url->host == origins.http_local_host);
  if (caller.label() == kNotificationsPanel.webview && url->path == kNotificationsPagePath && local) return {};
  return refuse(kWindowNotAuthorized);
}

}  // namespace corvane::commands
