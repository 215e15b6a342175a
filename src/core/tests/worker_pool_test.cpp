/*
 * Posts one throwing task and a hundred counting ones; leaving the scope joins the workers before
 * the count.
 */
#include "core/worker_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

TEST(WorkerPool, RunsEveryTaskEvenAfterOneThrows) {
  std::atomic<int> done{0};
  {
    corvane::WorkerPool pool(4);
    pool.post([] { throw std::runtime_error("task failed"); });
    for (int i = 0; i < 100; ++i) pool.post([&] { ++done; });
  }
  EXPECT_EQ(done.load(), 100);
}
