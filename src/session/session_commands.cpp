#include "session/session_commands.hpp"

#include "pulse_gate/guard.hpp"
#include "session/passkey_gate.hpp"
#include "pulse_gate/session_gate.hpp"

namespace corvane::session {

namespace {
// Rejects the call with "Session check unavailable" when the blocking work
// ends without answering (it threw, or was dropped at exit).
struct PendingAccess {
  explicit PendingAccess(commands::Responder r) : responder(std::move(r)) {}
  PendingAccess(const PendingAccess&) = delete;
  PendingAccess& operator=(const PendingAccess&) = delete;
  ~PendingAccess() {
    if (responder.pending()) responder.reject(std::string(kSessionCheckUnavailable));
  }
  commands::Responder responder;
};
}  // namespace

void install_session_commands(commands::Dispatcher& dispatcher, std::weak_ptr<shell::App> app) {
  dispatcher.install_async("pulse_access", [](commands::CommandContext ctx, commands::Responder responder) {
    auto gate = ctx.app->try_state<pulse_gate::SessionGate>();
    if (!gate) return responder.reject(std::string(kSessionCheckUnavailable));
    auto pending = std::make_shared<PendingAccess>(std::move(responder));
    ctx.app->spawn_blocking([gate, caller = ctx.caller, pending] {
      Result<json> access = fail(std::string(kSessionCheckUnavailable));
      try {
        access = gate->check_pulse_access(*caller);
      } catch (...) {
        return;  // the pending reply rejects
      }
      pending->responder.answer(std::move(access));
    });
  });

  dispatcher.install("pulse_login", [app](commands::CommandContext& ctx) -> commands::Answer {
    auto guard = pulse_gate::guard_pulse_window(*ctx.caller, ctx.app->origins());
    if (!guard.ok()) return fail(guard.error());
    if (!ctx.app->switch_section("main").ok()) return fail(std::string(kCannotOpenSignIn));
    if (auto a = app.lock(); a && a->shell().has_webview("main"))
      (void)a->shell().evaluate_script("main", std::string(kPressSignInScript));
    return json(nullptr);
  });
}

}  // namespace corvane::session
