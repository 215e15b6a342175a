#pragma once
// The passkey session gate as the feed engine and the space view use it.
// The session subsystem provides the real one; tests script a fake.
#include <string>

#include "core/result.hpp"
#include "core/strict_json.hpp"

namespace corvane::pulse {

class SessionGate {
 public:
  virtual ~SessionGate() = default;
  // The 43-character session cookie of the web view "main".
  virtual Result<std::string> read_passkey_session() = 0;
  // require_pulse_session for the web view "pulse"; fails when it is missing.
  virtual Result<json> require_pulse_session_for_pulse_view() = 0;
  virtual void resume_pulse_relay(const json& access) = 0;
};

}  // namespace corvane::pulse
