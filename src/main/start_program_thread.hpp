#pragma once
// Starts the threads of the program's table (core/program_threads.hpp) on
// the application's thread set.
#include "core/program_threads.hpp"
#include "shell/app.hpp"

namespace corvane::main {

// Starts the listed thread around cycle (see ThreadSet::start).
template <class F>
Status start_program_thread(shell::App& app, ProgramThreadId thread, F cycle) {
  return app.threads().start(program_thread_plan(thread, app.settings()), std::move(cycle));
}
// The same, with the cycle built on the new thread.
inline Status start_program_thread_built(shell::App& app, ProgramThreadId thread, CycleBuilder build) {
  return app.threads().start_built(program_thread_plan(thread, app.settings()), std::move(build));
}

}  // namespace corvane::main
