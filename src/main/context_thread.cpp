#include "main/context_thread.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

namespace corvane::main {

namespace {

struct Job {
  const std::function<AppContext()>* make;
  std::optional<AppContext> context;
  std::string failure;
};

void* run_job(void* raw) {
  auto* job = static_cast<Job*>(raw);
  try {
    job->context.emplace((*job->make)());
  } catch (const std::exception& e) {
    job->failure = e.what();
  } catch (...) {
    job->failure = "unknown failure";
  }
  return nullptr;
}

}  // namespace

Result<AppContext> build_context_on_thread(const std::function<AppContext()>& make, std::size_t stack_bytes) {
  Job job{&make, std::nullopt, {}};
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return fail(kNoContextThread);
  pthread_t thread{};
  bool started = pthread_attr_setstacksize(&attr, stack_bytes) == 0 &&
                 pthread_create(&thread, &attr, run_job, &job) == 0;
  pthread_attr_destroy(&attr);
  if (!started) return fail(kNoContextThread);
  pthread_join(thread, nullptr);
  if (!job.context) {
    // The report is one line on the error stream, whatever the failure says.
    for (char& c : job.failure)
      if (c == '\n' || c == '\r') c = ' ';
    return fail(std::string(kContextFailed) + ": " + job.failure);
  }
  return std::move(*job.context);
}

AppContext build_context_or_exit(const std::function<AppContext()>& make) {
  auto context = build_context_on_thread(make);
  if (!context.ok()) {
    std::fprintf(stderr, "%s\n", context.error().c_str());
    std::fflush(stderr);
    std::exit(kContextFailureExit);
  }
  return std::move(*context);
}

}  // namespace corvane::main
