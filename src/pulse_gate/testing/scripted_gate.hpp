#pragma once
// A gate for tests of other modules, scripted per call: each session check
// runs the real caller check first, then answers with the next scripted
// outcome (the last one repeats; none scripted means signed out).
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "pulse_gate/guard.hpp"
#include "pulse_gate/session_gate.hpp"

namespace corvane::pulse_gate::testing {

class ScriptedGate final : public SessionGate {
 public:
  explicit ScriptedGate(commands::Origins origins = {}) : origins_(std::move(origins)) {}

  static Result<PassedCheck> signed_in(std::string subject, json extra = json::object()) {
    extra["authorized"] = true;
    extra["subject"] = std::move(subject);
    return PassedCheck{std::move(extra), {}};
  }

  void script(std::deque<Result<PassedCheck>> outcomes) {
    std::lock_guard lock(mutex_);
    outcomes_ = std::move(outcomes);
  }
  // Runs inside the check, before its outcome is taken (to hold a download on a latch).
  void on_check(std::function<void(int call)> hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
  }
  int checks() const {
    std::lock_guard lock(mutex_);
    return checks_;
  }

  Result<std::string> read_passkey_session() override { return fail("Sign in with your Passkey first"); }
  Result<PassedCheck> require_pulse_session(const commands::CallerView& caller) override {
    auto guard = guard_pulse_window(caller, origins_);
    if (!guard.ok()) return fail(guard.error());
    std::function<void(int)> hook;
    int call = 0;
    {
      std::lock_guard lock(mutex_);
      call = ++checks_;
      hook = hook_;
    }
    if (hook) hook(call);
    std::lock_guard lock(mutex_);
    if (outcomes_.empty()) return fail("Sign in with your Passkey first");
    Result<PassedCheck> next = outcomes_.front();
    if (outcomes_.size() > 1) outcomes_.pop_front();
    return next;
  }
  Result<PassedCheck> require_pulse_session_for_pulse_view() override { return fail("Window unavailable"); }
  Status resume_pulse_relay(const PassedCheck&) override { return {}; }
  Result<json> check_pulse_access(const commands::CallerView& caller) override {
    auto passed = require_pulse_session(caller);
    if (!passed.ok()) return fail(passed.error());
    return passed->access;
  }
  void clear_pulse_session() override {}

 private:
  commands::Origins origins_;
  mutable std::mutex mutex_;
  std::deque<Result<PassedCheck>> outcomes_;
  std::function<void(int)> hook_;
  int checks_ = 0;
};

}  // namespace corvane::pulse_gate::testing
