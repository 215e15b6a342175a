#pragma once
// GTK and WebKit are used from the main thread only. Other threads hand their
// work over with these, either fire-and-forget or waiting for the result.
#include <functional>
#include <future>
#include <memory>

namespace corvane::platform {

// Marks the calling thread as the main thread; called once before the loop runs.
void mark_main_thread();
bool on_main_thread();

// Runs task on the main thread at its next iteration.
void post_to_main(std::function<void()> task);

// Runs f on the main thread and waits for its value; runs it in place when
// already there. The main loop must be running (or about to run).
template <class F>
auto call_on_main(F&& f) -> decltype(f()) {
  using R = decltype(f());
  if (on_main_thread()) return f();
  auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(f));
  auto result = task->get_future();
  post_to_main([task] { (*task)(); });
  return result.get();
}

}  // namespace corvane::platform
