/*
 * Admits a caller only when its address can be read and parsed, its origin is local, its label is
 * the Pulse panel's and its path lies under the Pulse folder.
 */
#include "pulse_gate/guard.hpp"

#include "commands/command_table.hpp"
#include "commands/url.hpp"

namespace corvane::pulse_gate {

Status guard_pulse_window(const commands::CallerView& caller, const commands::Origins& origins) {
  auto text = caller.current_url();
  if (!text.ok()) return fail(std::string(commands::kWindowUnavailable));
  auto url = commands::parse_url(*text);
  if (!url.ok()) return fail(std::string(commands::kWindowNotAuthorized));
  // An empty `http_local_host` switches the http form off.
  const bool local = (url->scheme == origins.local_scheme && url->host == origins.local_host) ||
                     (url->scheme == "http" && !origins.http_local_host.empty() && url->host == origins.http_local_host);
  // `rfind` from position 0 matches only a prefix: "/pulse/a" passes, "/pulse" does not.
  if (caller.label() == commands::kPulsePanel.webview && local && url->path.rfind("/pulse/", 0) == 0) return {};
  return fail(std::string(commands::kWindowNotAuthorized));
}

}  // namespace corvane::pulse_gate
