#pragma once
// The presence heartbeat: tells the service that this copy runs and whether
// it mines, and shows the service's counts in a badge in "main" and "mining".
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/strict_json.hpp"
#include "net/http_client.hpp"
#include "shell/app.hpp"

namespace corvane::session {

inline constexpr std::string_view kStatsUnavailable = "Desktop stats unavailable";

// The value of the first cookie named cv_passkey_session, whatever its form.
std::optional<std::string> passkey_cookie_value(const std::vector<shell::Cookie>& cookies);

// "Online: 3  ·  Mining: 1" for an object whose two counts are non-negative
// integers; "Desktop stats unavailable" for anything else.
std::string badge_text(const std::optional<json>& reply);

// The script that creates the badge once per document and sets its text
// when it differs.
std::string badge_script(std::string_view text);

class PresenceHeartbeat {
 public:
  // Draws the instance id; the application outlives the heartbeat.
  explicit PresenceHeartbeat(shell::App& app);

  // One heartbeat: the request, the reply and the badge in both views.
  void cycle();

  const std::string& instance() const { return instance_; }

  // Sends the request; the decoded 2xx body of at most the cap, or nothing.
  std::optional<json> read_heartbeat_reply(const net::HttpRequest& request) const;

 private:
  std::optional<std::string> token();
  bool mining();

  shell::App& app_;
  std::string instance_;
  net::HttpClient client_;
};

}  // namespace corvane::session
