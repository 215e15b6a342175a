#pragma once
// The passkey session gate as the feed engine and the space view use it.
// The session subsystem provides the real one; tests script a fake.
#include <string>

#include "core/result.hpp"
#include "commands/call.hpp"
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
  // require_pulse_session for this caller, then resume_pulse_relay after a
  // success. Blocking: callers run it on a blocking worker.
  virtual Result<json> check_pulse_access(const commands::CallerView& caller) = 0;
};

// The gate while no session subsystem runs: nobody is signed in.
class SignedOutGate final : public SessionGate {
 public:
  Result<std::string> read_passkey_session() override { return fail("Sign in with your Passkey first"); }
  Result<json> require_pulse_session_for_pulse_view() override { return fail("Sign in with your Passkey first"); }
  void resume_pulse_relay(const json&) override {}
  Result<json> check_pulse_access(const commands::CallerView&) override {
    return fail("Sign in with your Passkey first");
  }
};

}  // namespace corvane::pulse
