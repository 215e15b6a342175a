#pragma once
// Tests of code that runs on the GLib main loop: turn it until a condition holds.
#include <glib.h>

#include <chrono>
#include <thread>

namespace corvane::platform {

// Iterates the default main context until done() holds or limit has passed;
// false when the time ran out.
template <class F>
bool iterate_main_loop_until(F done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace corvane::platform
