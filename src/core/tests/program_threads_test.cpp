#include "core/program_threads.hpp"

#include <gtest/gtest.h>

#include <iterator>

using namespace corvane;
using namespace std::chrono_literals;

// The program's threads with the periods the start-up sequence gives them.
TEST(ProgramThreads, TheTableGivesEachThreadItsPeriodAndFirstCycle) {
  struct Row {
    ProgramThreadId id;
    const char* name;
    std::chrono::milliseconds period;
    FirstCycle first;
  };
  using enum ProgramThreadId;
  const Row expected[] = {
      {SolarPublicFeeds, "solar-public-feeds", 2s, FirstCycle::AfterPeriod}, {CoronalLocal, "coronal-local", 2s, FirstCycle::AfterPeriod},
      {MinerSupervisor, "miner-supervisor", 1s, FirstCycle::AfterPeriod},   {IdentityVerify, "identity-verify", 15s, FirstCycle::AtStart},
      {MinerStats, "miner-stats", 5s, FirstCycle::AtStart},                 {MiningWatchdog, "mining-watchdog", 100ms, FirstCycle::AfterPeriod},
      {DesktopRefresh, "desktop-refresh", 2s, FirstCycle::AfterPeriod},     {UpdateCheck, "update-check", 0ms, FirstCycle::AtStart},
      {PresenceHeartbeat, "presence-heartbeat", 15s, FirstCycle::AtStart},  {TrayStatus, "tray-status", 1s, FirstCycle::AtStart},
      {PulseRelay, "pulse-relay", 0ms, FirstCycle::AtStart},                {EventsViewer, "events-viewer", 0ms, FirstCycle::AtStart},
      {GpuPower, "gpu-power", 0ms, FirstCycle::AtStart},
  };

  EXPECT_EQ(std::size(expected), kProgramThreads.size()) << "every thread of the table is checked";
  const Settings settings;
  for (const Row& row : expected) {
    SCOPED_TRACE(row.name);
    ThreadPlan plan = program_thread_plan(row.id, settings);
    EXPECT_EQ(plan.name, row.name);
    EXPECT_EQ(plan.period, row.period);
    EXPECT_EQ(plan.first, row.first);
  }
}

TEST(ProgramThreads, PeriodsFollowTheSettings) {
  Settings settings;
  settings.feeds.tick = 10ms;
  settings.mining.watchdog_period = 5ms;
  EXPECT_EQ(program_thread_plan(ProgramThreadId::SolarPublicFeeds, settings).period, 10ms);
  EXPECT_EQ(program_thread_plan(ProgramThreadId::MiningWatchdog, settings).period, 5ms);
}
