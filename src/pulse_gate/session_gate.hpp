#pragma once
// The passkey session gate as the other subsystems use it: the feed engine,
// the space view, the Pulse commands and solar_state. PasskeyGate is the one
// implementation; tests of other modules may script their own.
#include <string>

#include "commands/call.hpp"
#include "core/result.hpp"
#include "core/strict_json.hpp"
#include "pulse_gate/token.hpp"

namespace corvane::pulse_gate {

// A passed session check: the service's access reply and the digest of the
// token that the service verified.
struct PassedCheck {
  json access;
  Digest digest{};
};

// Whether two passed checks belong to one account: their access replies'
// "subject". The other keys of a reply (an expiry, a server time) may differ
// between two checks of one session.
inline bool same_subject(const PassedCheck& a, const PassedCheck& b) {
  auto subject = [](const PassedCheck& c) -> const json* {
    auto it = c.access.find("subject");
    return it != c.access.end() && it->is_string() ? &*it : nullptr;
  };
  const json* x = subject(a);
  const json* y = subject(b);
  return x && y && *x == *y;
}

class SessionGate {
 public:
  virtual ~SessionGate() = default;
  // The 43-character session cookie of the web view "main".
  virtual Result<std::string> read_passkey_session() = 0;
  // Asks the service whether the session of "main" may open Pulse, for this
  // caller. Blocking: callers run it on a blocking worker.
  virtual Result<PassedCheck> require_pulse_session(const commands::CallerView& caller) = 0;
  // The same for the web view "pulse"; fails when it is missing.
  virtual Result<PassedCheck> require_pulse_session_for_pulse_view() = 0;
  // Reconnects the relay of a user who had Pulse enabled, for the session
  // that the check verified; "Session changed" when the cookie moved on.
  virtual Status resume_pulse_relay(const PassedCheck& check) = 0;
  // require_pulse_session, then resume_pulse_relay after a success. Blocking.
  virtual Result<json> check_pulse_access(const commands::CallerView& caller) = 0;
  // Ends the Pulse state and tells the page.
  virtual void clear_pulse_session() = 0;
};

}  // namespace corvane::pulse_gate
