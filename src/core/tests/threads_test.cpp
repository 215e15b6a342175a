#include "core/threads.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <future>
#include <stdexcept>

#include "core/testing/manual_clock.hpp"

using namespace corvane;
using namespace std::chrono_literals;

namespace {

// Rounds of 1 ms, for a state that follows an event the test already saw.
template <class Pred>
bool eventually(Pred pred) {
  for (int i = 0; i < 5000; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return pred();
}

std::string own_thread_name() {
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

}  // namespace

TEST(ThreadSet, NamesTheThreadAndRunsItsCyclesOnTheClock) {
  struct Case {
    FirstCycle first;
    std::vector<long> at_ms;
  };
  for (const Case& c : {Case{FirstCycle::AfterPeriod, {100, 200, 300}}, Case{FirstCycle::AtStart, {0, 100, 200}}}) {
    auto clock = std::make_shared<ManualClock>();
    const SteadyTime t0 = clock->now_steady();
    ThreadSet set(clock);
    std::vector<long> at;
    std::string name;
    std::promise<void> third;
    ASSERT_TRUE(set.start(ThreadPlan{"solar-public-feeds", 100ms, c.first}, [&] {
                     name = own_thread_name();
                     at.push_back(static_cast<long>((clock->now_steady() - t0) / 1ms));
                     if (at.size() < 3) return Cycle::Continue;
                     third.set_value();
                     return Cycle::Stop;
                   }).ok());
    third.get_future().get();
    EXPECT_TRUE(eventually([&] { return set.running().empty(); })) << "a cycle that says Stop ends its thread";
    EXPECT_EQ(at, c.at_ms);
    EXPECT_EQ(name, "solar-public-fe") << "the kernel keeps 15 bytes of the name";
  }
}

TEST(ThreadSet, APlanWithoutPeriodRunsItsCycleOnce) {
  for (FirstCycle first : {FirstCycle::AtStart, FirstCycle::AfterPeriod}) {
    std::atomic<int> cycles{0};
    {
      ThreadSet set(std::make_shared<ManualClock>());
      ASSERT_TRUE(set.start(ThreadPlan{"update-check", 0ms, first}, [&] { ++cycles; }).ok());
      EXPECT_TRUE(eventually([&] { return set.running().empty(); }));
    }
    EXPECT_EQ(cycles.load(), 1);
  }
}

// Whatever escapes a cycle or the building of its parts ends that thread,
// with one line on the error stream; the other threads and the program go on.
TEST(ThreadSet, WhatEscapesEndsOnlyThatThreadWithOneReport) {
  struct Case {
    const char* what;
    std::function<void(ThreadSet&)> start;
    std::string line;
  };
  const std::vector<Case> cases{
      {"a cycle throws",
       [](ThreadSet& set) {
         auto n = std::make_shared<int>(0);
         (void)set.start(ThreadPlan{"feeds", 10ms}, [n] {
           if (++*n == 2) throw std::runtime_error("disk gone");
         });
       },
       "The thread feeds ended: disk gone"},
      {"the parts cannot be built",
       [](ThreadSet& set) {
         (void)set.start_built(ThreadPlan{"feeds", 10ms}, []() -> CycleFunction {
           throw std::runtime_error("libcurl could not be initialised");
         });
       },
       "The thread feeds ended: libcurl could not be initialised"},
      {"a cycle throws something that is no exception",
       [](ThreadSet& set) { (void)set.start(ThreadPlan{"feeds", 10ms, FirstCycle::AtStart}, [] { throw 7; }); },
       "The thread feeds ended: unknown failure"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::mutex m;
    std::vector<std::string> lines;
    ThreadSet set(std::make_shared<ManualClock>(), [&](const std::string& line) {
      std::lock_guard l(m);
      lines.push_back(line);
    });
    std::atomic<bool> other_ran{false};
    ASSERT_TRUE(set.start(ThreadPlan{"watchdog", 10ms, FirstCycle::AtStart}, [&](std::stop_token stop) {
                     // Runs until the set stops it.
                     other_ran = true;
                     std::mutex wm;
                     std::condition_variable_any cv;
                     std::unique_lock l(wm);
                     cv.wait(l, stop, [] { return false; });
                   }).ok());
    c.start(set);
    ASSERT_TRUE(eventually([&] { return other_ran && set.running() == std::vector<std::string>{"watchdog"}; }));
    EXPECT_TRUE(set.stop(1min).empty());
    std::lock_guard l(m);
    EXPECT_EQ(lines, std::vector<std::string>{c.line});
  }
}

TEST(ThreadSet, StopEndsASleepAtOnce) {
  std::atomic<int> cycles{0};
  ThreadSet set(std::make_shared<SystemClock>());
  ASSERT_TRUE(set.start(ThreadPlan{"identity-verify", std::chrono::hours(1)}, [&] { ++cycles; }).ok());
  EXPECT_EQ(set.running(), std::vector<std::string>{"identity-verify"});
  EXPECT_TRUE(set.stop(1min).empty()) << "the hour-long sleep ended with the stop";
  EXPECT_EQ(cycles.load(), 0);
}

TEST(ThreadSet, StopLeavesAThreadInsideACycleToTheProcessExit) {
  std::promise<void> entered, release;
  std::shared_future<void> released = release.get_future().share();
  ThreadSet set(std::make_shared<ManualClock>());
  ASSERT_TRUE(set.start(ThreadPlan{"tray-status", 1s, FirstCycle::AtStart}, [&, released] {
                   entered.set_value();
                   released.wait();  // a cycle that does not look at the stop
                   return Cycle::Continue;
                 }).ok());
  entered.get_future().get();
  EXPECT_EQ(set.stop(5ms), std::vector<std::string>{"tray-status"});
  release.set_value();
  EXPECT_TRUE(set.stop(1min).empty()) << "once out of its cycle it sees the stop";
}

TEST(Clock, ManualSleepWithAStopRequestedLeavesTheClock) {
  ManualClock clock(100);
  std::stop_source source;
  EXPECT_TRUE(clock.sleep_for(2s, source.get_token()));
  EXPECT_EQ(clock.now_unix(), 102);
  source.request_stop();
  EXPECT_FALSE(clock.sleep_for(2s, source.get_token()));
  EXPECT_EQ(clock.now_unix(), 102);
}

// A thread body may be an object with a member cycle(), or a pointer to one.
TEST(ThreadSet, AnObjectWithACycleMemberIsABody) {
  struct Counter {
    std::shared_ptr<std::promise<int>> done;
    int n = 0;
    Cycle cycle() {
      if (++n < 3) return Cycle::Continue;
      done->set_value(n);
      return Cycle::Stop;
    }
  };
  ThreadSet set(std::make_shared<ManualClock>());
  auto by_value = std::make_shared<std::promise<int>>();
  auto by_pointer = std::make_shared<std::promise<int>>();
  ASSERT_TRUE(set.start(ThreadPlan{"a", 1s}, Counter{by_value}).ok());
  ASSERT_TRUE(set.start(ThreadPlan{"b", 1s}, std::make_shared<Counter>(Counter{by_pointer})).ok());
  EXPECT_EQ(by_value->get_future().get(), 3);
  EXPECT_EQ(by_pointer->get_future().get(), 3);
}
