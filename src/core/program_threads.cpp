/*
 * Builds a thread's plan from its table row; a null period function becomes zero milliseconds.
 */
#include "core/program_threads.hpp"

#include <string>

namespace corvane {

ThreadPlan program_thread_plan(ProgramThreadId id, const Settings& settings) {
  const ProgramThread& t = program_thread(id);
  return ThreadPlan{std::string(t.name), t.period ? t.period(settings) : std::chrono::milliseconds(0), t.first};
}

}  // namespace corvane
