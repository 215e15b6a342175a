#include "core/program_threads.hpp"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

using namespace corvane;
using namespace std::chrono_literals;

// The program's threads with the periods the start-up sequence gives them.
TEST(ProgramThreads, TheTableGivesEachThreadItsPeriodAndFirstCycle) {
  struct Row {
    const char* name;
    std::chrono::milliseconds period;
    FirstCycle first;
  };
  const Row expected[] = {
      {"solar-public-feeds", 2s, FirstCycle::AfterPeriod}, {"miner-supervisor", 1s, FirstCycle::AfterPeriod},
      {"coronal-local", 2s, FirstCycle::AfterPeriod},
      {"identity-verify", 15s, FirstCycle::AtStart},       {"miner-stats", 5s, FirstCycle::AtStart},
      {"mining-watchdog", 100ms, FirstCycle::AfterPeriod}, {"desktop-refresh", 2s, FirstCycle::AfterPeriod},
      {"update-check", 0ms, FirstCycle::AtStart},          {"tray-status", 1s, FirstCycle::AtStart},
      {"pulse-relay", 0ms, FirstCycle::AtStart},           {"events-viewer", 0ms, FirstCycle::AtStart},
      {"gpu-power", 0ms, FirstCycle::AtStart},
  };
  const Settings settings;
  std::set<std::string_view> names;
  for (const ProgramThread& t : kProgramThreads) EXPECT_TRUE(names.insert(t.name).second) << t.name;
  for (const Row& row : expected) {
    SCOPED_TRACE(row.name);
    ThreadPlan plan = program_thread_plan(row.name, settings);
    EXPECT_EQ(plan.name, row.name);
    EXPECT_EQ(plan.period, row.period);
    EXPECT_EQ(plan.first, row.first);
  }
}

TEST(ProgramThreads, PeriodsFollowTheSettings) {
  Settings settings;
  settings.feeds.tick = 10ms;
  settings.mining.watchdog_period = 5ms;
  EXPECT_EQ(program_thread_plan("solar-public-feeds", settings).period, 10ms);
  EXPECT_EQ(program_thread_plan("mining-watchdog", settings).period, 5ms);
}

TEST(ProgramThreads, AThreadNotListedIsRefused) {
  EXPECT_THROW((void)program_thread_plan("coronal-locale", Settings{}), std::logic_error);
}
