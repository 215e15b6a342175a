#include "core/program_threads.hpp"

#include <stdexcept>
#include <string>

namespace corvane {

ThreadPlan program_thread_plan(std::string_view name, const Settings& settings) {
  for (const ProgramThread& t : kProgramThreads)
    if (t.name == name)
      return ThreadPlan{std::string(t.name), t.period ? t.period(settings) : std::chrono::milliseconds(0), t.first};
  throw std::logic_error("not a thread of the program: " + std::string(name));
}

}  // namespace corvane
