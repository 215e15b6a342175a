#pragma once
// The context is built on a thread of its own with an 8 MiB stack, joined at
// once, so that nothing else runs while it is built.
#include <cstddef>
#include <functional>

#include "core/result.hpp"
#include "main/app_context.hpp"
#include "main/exit_status.hpp"

namespace corvane::main {

inline constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;
inline constexpr int kContextFailureExit = kExitCannotStart;
inline constexpr const char* kNoContextThread = "unable to create thread with 8MiB stack";
inline constexpr const char* kContextFailed = "the application context failed during creation";

// Runs make on a new thread with the given stack size and joins it. Fails
// with kNoContextThread when the thread cannot start, and with
// kContextFailed (plus the failure's description) when make throws.
Result<AppContext> build_context_on_thread(const std::function<AppContext()>& make,
                                           std::size_t stack_bytes = kContextStackBytes);

// main's first step: the context, or the process ends (a line on the error
// stream and exit code 101).
AppContext build_context_or_exit(const std::function<AppContext()>& make);

}  // namespace corvane::main
