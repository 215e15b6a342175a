#pragma once
// Work handed to the blocking pool while the caller waits for its answer:
// the one shape of the mining commands that must not block a task thread's
// locks (a network fetch, a consent prompt).
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "core/result.hpp"

namespace corvane::mining {

// Hands the work to the blocking pool. The runner is called on the command's
// own thread (the window's thread for start_mining, a task thread for
// hero_stats and cooler_mining) and returns at once, never running the work
// itself. The work runs later, at most once, on a blocking worker and never
// on the window's thread, so it may block (a fetch, a password prompt, the
// miner file read and hashed). A work the runner refuses (it throws) or drops
// is destroyed unrun. Set-up checks the work's thread in debug builds.
using BlockingRunner = std::function<void(std::function<void()>)>;

// The work's answer; failure when it throws, when the runner refuses it, or
// when the work item is dropped unrun.
template <class T>
Result<T> run_and_wait(const BlockingRunner& run_blocking, std::function<Result<T>()> work, const std::string& failure) {
  auto done = std::make_shared<std::promise<Result<T>>>();
  auto answer = done->get_future();
  try {
    // Only the work holds the promise, so a dropped work item breaks it.
    run_blocking([done = std::move(done), work = std::move(work), failure] {
      try {
        done->set_value(work());
      } catch (...) {
        done->set_value(fail(failure));
      }
    });
  } catch (...) {
    return fail(failure);
  }
  try {
    return answer.get();
  } catch (...) {
    return fail(failure);
  }
}

}  // namespace corvane::mining
