#pragma once
// A task command of the web view "pulse" whose work blocks: the caller is
// checked before anything is handed to the pool, then the work runs there
// with the command's managed state and the session gate.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "commands/blocking_answer.hpp"
#include "commands/dispatcher.hpp"
#include "pulse_gate/guard.hpp"
#include "pulse_gate/session_gate.hpp"

namespace corvane::pulse_gate {

template <class S>
using GatedWork = std::function<commands::Answer(S& state, SessionGate& gate, const commands::CallerView& caller,
                                                 const Settings& settings, const commands::Args& args)>;

// `no_state` answers when S is not managed, `unjoined` when the work throws or is dropped.
template <class S>
void install_gated_blocking(commands::Dispatcher& dispatcher, std::string_view name, std::string no_state,
                            std::string unjoined, GatedWork<S> work) {
  dispatcher.install_async(name, [no_state, unjoined, work](commands::CommandContext ctx, commands::Responder responder) {
    // The gate checks the caller again; this keeps a foreign page off the pool.
    auto guard = guard_pulse_window(*ctx.caller, ctx.app->origins());
    if (!guard.ok()) return responder.reject(guard.error());
    auto state = ctx.app->try_state<S>();
    auto gate = ctx.app->try_state<SessionGate>();
    if (!state) return responder.reject(no_state);
    if (!gate) return responder.reject("Session check unavailable");
    auto app = ctx.app;
    commands::answer_from_blocking(*app, std::move(responder), unjoined,
                                   [app, state, gate, work, caller = ctx.caller, args = std::move(ctx.args)] {
                                     return work(*state, *gate, *caller, app->settings(), args);
                                   });
  });
}

}  // namespace corvane::pulse_gate
