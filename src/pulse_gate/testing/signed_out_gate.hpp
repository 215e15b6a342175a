/*
 * Answers each session question with the same fixed failure, keeps no state and ignores the
 * caller, so unlike the scripted gate it runs no window check.
 */
#pragma once
// A gate for tests of other modules: nobody is signed in.
#include "pulse_gate/session_gate.hpp"

namespace corvane::pulse_gate::testing {

class SignedOutGate final : public SessionGate {
 public:
  Result<std::string> read_passkey_session() override { return fail("Sign in with your Passkey first"); }
  Result<PassedCheck> require_pulse_session(const commands::CallerView&) override {
    return fail("Sign in with your Passkey first");
  }
  Result<PassedCheck> require_pulse_session_for_pulse_view() override { return fail("Sign in with your Passkey first"); }
  // Succeeds without acting; no check of this gate passes, so it never supplies a PassedCheck
  // itself.
  Status resume_pulse_relay(const PassedCheck&) override { return {}; }
  Result<json> check_pulse_access(const commands::CallerView&) override {
    return fail("Sign in with your Passkey first");
  }
  void clear_pulse_session() override {}
};

}  // namespace corvane::pulse_gate::testing
