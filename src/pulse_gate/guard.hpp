#pragma once
// The caller check of the Pulse and space-weather commands.
#include "commands/call.hpp"
#include "commands/guards.hpp"
#include "core/result.hpp"

namespace corvane::pulse_gate {

// Label "pulse" showing a page under "/pulse/" on the program's own origin;
// "Window unavailable" when the address cannot be read, else "Window not authorized".
Status guard_pulse_window(const commands::CallerView& caller, const commands::Origins& origins);

}  // namespace corvane::pulse_gate
