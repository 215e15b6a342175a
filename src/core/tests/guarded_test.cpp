#include "core/guarded.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

using corvane::Guarded;

TEST(Guarded, ExceptionWhileHeldPoisonsForLaterTakers) {
  Guarded<int> g(5);
  EXPECT_FALSE(g.lock().poisoned());
  try {
    auto l = g.lock();
    *l = 6;
    throw std::runtime_error("boom");
  } catch (const std::runtime_error&) {
  }
  auto l = g.lock();
  EXPECT_TRUE(l.poisoned());
  EXPECT_EQ(*l, 6);
}

TEST(Guarded, LockTakenDuringUnwindingDoesNotPoisonByItself) {
  Guarded<int> g(0);
  struct Cleanup {
    Guarded<int>& g;
    ~Cleanup() { *g.lock() += 1; }  // lock taken and released inside the unwind
  };
  try {
    Cleanup c{g};
    throw std::runtime_error("x");
  } catch (...) {
  }
  EXPECT_FALSE(g.lock().poisoned());
}

TEST(Guarded, WithSkipsPoisonedValue) {
  Guarded<int> g(1);
  g.lock().poison();
  bool ran = false;
  EXPECT_FALSE(g.with([&](int&) { ran = true; }));
  EXPECT_FALSE(ran);
}

TEST(Guarded, SerialisesWriters) {
  Guarded<long> g(0);
  std::vector<std::thread> ts;
  for (int t = 0; t < 8; ++t)
    ts.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) *g.lock() += 1;
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(*g.lock(), 80000);
}

TEST(Guarded, TryLockFailsOnlyWhileHeld) {
  Guarded<int> g(1);
  {
    auto held = g.lock();
    bool taken = true;
    std::thread([&] { taken = g.try_lock().has_value(); }).join();
    EXPECT_FALSE(taken);
  }
  auto taken = g.try_lock();
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(**taken, 1);
}
