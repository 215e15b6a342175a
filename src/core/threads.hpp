#pragma once
// The one way the program starts a long-lived thread. Each thread is a loop
// around a one-cycle function on the injected clock: it is named, it ends
// when its cycle says so or when the set stops it, and whatever escapes a
// cycle ends that thread alone, reported once on the error stream, while the
// program goes on. The set keeps every std::jthread it started.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "core/clock.hpp"
#include "core/result.hpp"

namespace corvane {

// What a cycle tells its thread.
enum class Cycle { Continue, Stop };

// Whether the first cycle runs at the start or one period after it.
enum class FirstCycle { AtStart, AfterPeriod };

struct ThreadPlan {
  std::string name;                    // the kernel keeps its first 15 bytes
  std::chrono::milliseconds period{0};  // zero: the cycle runs once
  FirstCycle first = FirstCycle::AfterPeriod;
};

// One cycle of a thread, given the thread's stop token for a long wait inside it.
using CycleFunction = std::function<Cycle(std::stop_token)>;
// Builds the thread's own parts on the new thread, so that a part that cannot
// be built (an HTTP client, say) ends that thread and nothing else.
using CycleBuilder = std::function<CycleFunction()>;

namespace thread_detail {
template <class Call>
Cycle result_of(Call&& call) {
  if constexpr (std::is_void_v<decltype(call())>) {
    call();
    return Cycle::Continue;
  } else {
    return call();
  }
}
}  // namespace thread_detail

// The forms a thread's body takes: an object with a member cycle() (or a
// pointer to one), or a callable; each may take the stop token, and may
// return void (the thread goes on) or a Cycle.
template <class F>
CycleFunction as_cycle(F body) {
  return [body = std::move(body)](std::stop_token stop) mutable -> Cycle {
    using thread_detail::result_of;
    if constexpr (requires { body.cycle(stop); }) return result_of([&] { return body.cycle(stop); });
    else if constexpr (requires { body.cycle(); }) return result_of([&] { return body.cycle(); });
    else if constexpr (requires { body->cycle(stop); }) return result_of([&] { return body->cycle(stop); });
    else if constexpr (requires { body->cycle(); }) return result_of([&] { return body->cycle(); });
    else if constexpr (std::is_invocable_v<F&, std::stop_token>) return result_of([&] { return body(stop); });
    else return result_of([&] { return body(); });
  };
}

class ThreadSet {
 public:
  // One line for the error stream; empty: standard error.
  using Reporter = std::function<void(const std::string& line)>;

  explicit ThreadSet(std::shared_ptr<Clock> clock, Reporter report = {});
  // Stops every thread and joins it.
  ~ThreadSet();
  ThreadSet(const ThreadSet&) = delete;
  ThreadSet& operator=(const ThreadSet&) = delete;

  // Starts the thread of the plan around body (any form of as_cycle). Fails with "Cannot start the
  // thread <name>: <the system's reason>" when no thread can be started.
  template <class F>
  Status start(const ThreadPlan& plan, F body) {
    return start_built(plan, [c = as_cycle(std::move(body))]() mutable { return std::move(c); });
  }
  // The same, with the cycle built on the new thread.
  Status start_built(const ThreadPlan& plan, CycleBuilder build);

  // Asks every thread to stop (a sleep in progress ends at once) and waits at
  // most grace for them to end; a thread still inside a cycle is left to the
  // process exit. Returns the names of the threads still running.
  std::vector<std::string> stop(std::chrono::milliseconds grace);

  // The names of the threads that have not ended, in start order.
  std::vector<std::string> running() const;

  Clock& clock() { return *clock_; }
  const std::shared_ptr<Clock>& shared_clock() const { return clock_; }

 private:
  struct Entry {
    explicit Entry(ThreadPlan p) : plan(std::move(p)) {}
    ThreadPlan plan;
    bool ended = false;  // under mutex_
    std::jthread thread;
  };
  void run(Entry& entry, const CycleBuilder& build, std::stop_token stop);
  void report(const std::string& line);

  std::shared_ptr<Clock> clock_;
  Reporter report_;
  mutable std::mutex mutex_;
  std::condition_variable_any ended_;
  std::list<Entry> entries_;
};

}  // namespace corvane
