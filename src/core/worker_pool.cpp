/*
 * Lets a fixed set of threads take tasks from the front of one queue guarded by mutex_, and on
 * destruction drains that queue before joining them.
 */
#include "core/worker_pool.hpp"

#include <cstdio>
#include <exception>

namespace corvane {

WorkerPool::WorkerPool(std::size_t workers) {
  if (workers == 0) workers = 1;
  threads_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard g(mutex_);
    // Set under the lock, so a worker cannot miss the wake-up between testing its condition and
    // falling asleep.
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void WorkerPool::post(std::function<void()> task) {
  {
    std::lock_guard g(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void WorkerPool::run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock l(mutex_);
      wake_.wait(l, [this] { return stopping_ || !queue_.empty(); });
      // An empty queue here means stopping_ is set; while tasks remain, workers go on taking them.
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      // Runs without the lock, so tasks overlap and may post more.
      task();
    } catch (const std::exception& e) {
      // A task owns its own reply; one that throws must not take the worker down.
      std::fprintf(stderr, "worker task failed: %s\n", e.what());
    } catch (...) {
      std::fputs("worker task failed\n", stderr);
    }
  }
}

}  // namespace corvane
