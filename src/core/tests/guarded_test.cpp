#include "core/guarded.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <stop_token>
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

// A waiter gives the lock up and returns holding it once some holder's release
// leaves the value ready, whichever way that holder took the lock; a change
// that does not make it ready keeps it waiting; stop and poison end it unready.
TEST(Guarded, WaitEndsAfterTheReleaseThatMakesItReady) {
  enum class End { Lock, TryLock, With, MovedLock, Stop, Poison };
  for (End end : {End::Lock, End::TryLock, End::With, End::MovedLock, End::Stop, End::Poison}) {
    Guarded<int> g(0);
    std::stop_source stop;
    std::promise<void> waiting;
    std::future<bool> result = std::async(std::launch::async, [&] {
      auto l = g.lock();
      waiting.set_value();
      const bool ready = l.wait(stop.get_token(), [](const int& v) { return v >= 2; });
      return ready && *l >= 2;
    });
    waiting.get_future().wait();
    *g.lock() = 1;  // taken once the waiter gave the lock up; not ready yet
    switch (end) {
      case End::Lock: *g.lock() = 2; break;
      case End::TryLock:
        for (;;)
          if (auto l = g.try_lock()) {
            **l = 2;
            break;
          }
        break;
      case End::With: g.with([](int& v) { v = 2; }); break;
      case End::MovedLock: {
        auto first = g.lock();
        auto second = std::move(first);
        *second = 2;
        break;
      }
      case End::Stop: stop.request_stop(); break;
      case End::Poison: g.lock().poison(); break;
    }
    // Bounded, so that a release nobody was woken for fails instead of hanging.
    const bool woken = result.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    EXPECT_TRUE(woken) << "a waiter missed the release " << static_cast<int>(end);
    if (!woken) stop.request_stop();
    EXPECT_EQ(result.get(), end != End::Stop && end != End::Poison) << static_cast<int>(end);
    EXPECT_EQ(*g.lock(), end == End::Stop || end == End::Poison ? 1 : 2);
  }
}
