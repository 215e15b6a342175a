/*
 * Answers the solar_state command in two stages. The handler checks the calling window and looks
 * up the managed states, rejecting at once if one fails; a blocking job then checks the session
 * and, if access is granted, marks the view and replies with a snapshot. The responder moves from
 * the handler into a shared AccessReply, whose destructor rejects if no reply was given.
 */
#include "feeds/solar_commands.hpp"

#include <memory>
#include <utility>

#include "core/clock.hpp"
#include "pulse_gate/guard.hpp"
#include "pulse_gate/session_gate.hpp"
#include "feeds/solar_state_command.hpp"

namespace corvane::feeds {

namespace {

// The access check's blocking work: work that throws or is dropped unrun
// could not be joined, which the page learns as a failed session check.
struct AccessReply {
  explicit AccessReply(commands::Responder r) : responder(std::move(r)) {}
  AccessReply(const AccessReply&) = delete;
  AccessReply& operator=(const AccessReply&) = delete;
  ~AccessReply() {
    if (responder.pending()) responder.reject("Session check unavailable");
  }
  commands::Responder responder;
};

}  // namespace

void install_solar_commands(commands::Dispatcher& dispatcher, std::shared_ptr<const Clock> clock) {
  dispatcher.install_async("solar_state", [clock](commands::CommandContext ctx, commands::Responder responder) {
    auto guard = pulse_gate::guard_pulse_window(*ctx.caller, ctx.app->origins());
    if (!guard.ok()) return responder.reject(guard.error());
    auto gate = ctx.app->try_state<pulse_gate::SessionGate>();
    auto solar = ctx.app->try_state<State>();
    if (!solar) return responder.reject("Solar state unavailable");
    if (!gate) return responder.reject("Session check unavailable");
    const bool active = ctx.args.boolean("active");
    const std::uint64_t active_seconds = ctx.app->settings().feeds.active_view_seconds;
    // Early rejections must come before this line, since the responder is moved away here.
    auto reply = std::make_shared<AccessReply>(std::move(responder));
    auto caller = ctx.caller;
    // Captures copies, not ctx, because the job can run after the handler has returned.
    ctx.app->spawn_blocking([gate, solar, caller, active, active_seconds, reply, clock] {
      Result<json> access = fail("Session check unavailable");
      try {
        access = gate->check_pulse_access(*caller);
      } catch (...) {
        return reply->responder.reject("Session check unavailable");
      }
      if (!access.ok()) return reply->responder.reject(access.error());
      // Runs after the access check, so a refused caller does not mark the view as active.
      reply->responder.answer(mark_view_and_snapshot(*solar, active, static_cast<std::uint64_t>(clock->utc_now_seconds()),
                                                     active_seconds));
    });
  });
}

}  // namespace corvane::feeds
