#pragma once
// The program's threads, in the order set-up starts them, each with its name
// and the period its settings give it, then those started later. Each runs
// on the application's thread set, which stops them all at exit. Not listed:
// the threads that facilities keep to serve the rest (start-up's context
// thread, joined at once; the commands' two worker pools; the process
// launcher; the queue of file work; the desktop notifications' D-Bus loop;
// the timer of each keyring lookup, which cancels a Secret Service call that
// outlives its bound and is joined when the lookup returns), each ended by
// its owner, and those of GLib, GTK and WebKit.
#include <array>
#include <chrono>
#include <cstddef>
#include <string_view>

#include "core/settings.hpp"
#include "core/threads.hpp"

namespace corvane {

// The program's threads, one constant each, in the order of the table below.
enum class ProgramThreadId {
  SolarPublicFeeds,
  CoronalLocal,
  MinerSupervisor,
  IdentityVerify,
  MinerStats,
  MiningWatchdog,
  DesktopRefresh,
  UpdateCheck,
  PresenceHeartbeat,
  PulseRelay,
  TrayStatus,
  EventsViewer,
  GpuPower,
};

struct ProgramThread {
  ProgramThreadId id;
  std::string_view name;
  FirstCycle first;
  // Null for a thread whose cycle runs once.
  std::chrono::milliseconds (*period)(const Settings&);
};

inline constexpr std::array kProgramThreads{
    // Step 3: the feed engine, one tick every 2 s.
    ProgramThread{ProgramThreadId::SolarPublicFeeds, "solar-public-feeds", FirstCycle::AfterPeriod,
                  [](const Settings& s) -> std::chrono::milliseconds { return s.feeds.tick; }},
    // Step 4: local coronal-hole detection, one tick every 2 s.
    ProgramThread{ProgramThreadId::CoronalLocal, "coronal-local", FirstCycle::AfterPeriod,
                  [](const Settings& s) -> std::chrono::milliseconds { return s.coronal.tick; }},
    // Step 6: the miner supervisor, every second.
    ProgramThread{ProgramThreadId::MinerSupervisor, "miner-supervisor", FirstCycle::AfterPeriod,
                  [](const Settings& s) -> std::chrono::milliseconds { return s.mining.supervisor_period; }},
    // Step 11: the service's verification key at once and every 15 s, the
    // mining watchdog every 100 ms, the website's refresh event every 2 s.
    ProgramThread{ProgramThreadId::IdentityVerify, "identity-verify", FirstCycle::AtStart,
                  [](const Settings& s) -> std::chrono::milliseconds { return s.mining.identity_key_period; }},
    ProgramThread{ProgramThreadId::MinerStats, "miner-stats", FirstCycle::AtStart,
                  [](const Settings& s) -> std::chrono::milliseconds { return s.mining.miner_stats_period; }},
    ProgramThread{ProgramThreadId::MiningWatchdog, "mining-watchdog", FirstCycle::AfterPeriod,
                  [](const Settings& s) -> std::chrono::milliseconds { return s.mining.watchdog_period; }},
    ProgramThread{ProgramThreadId::DesktopRefresh, "desktop-refresh", FirstCycle::AfterPeriod,
                  [](const Settings& s) -> std::chrono::milliseconds { return s.shell.refresh_period; }},
    // Step 13: the release check, once; the presence heartbeat at once and every 15 s.
    ProgramThread{ProgramThreadId::UpdateCheck, "update-check", FirstCycle::AtStart, nullptr},
    ProgramThread{ProgramThreadId::PresenceHeartbeat, "presence-heartbeat", FirstCycle::AtStart,
                  [](const Settings& s) -> std::chrono::milliseconds { return s.pulse.heartbeat_period; }},
    // Not at set-up: each activation of the Pulse relay starts one, whose
    // single cycle runs the relay until it leaves.
    ProgramThread{ProgramThreadId::PulseRelay, "pulse-relay", FirstCycle::AtStart, nullptr},
    // Step 15: the tray's status at once and every second.
    ProgramThread{ProgramThreadId::TrayStatus, "tray-status", FirstCycle::AtStart,
                  [](const Settings& s) -> std::chrono::milliseconds { return s.shell.tray_status_period; }},
    // Not at set-up, each once: the menu's error log or About box, whose
    // message box blocks until the user closes it, and the GPU power helper
    // of one miner launch, which may wait on the system's password prompt.
    ProgramThread{ProgramThreadId::EventsViewer, "events-viewer", FirstCycle::AtStart, nullptr},
    ProgramThread{ProgramThreadId::GpuPower, "gpu-power", FirstCycle::AtStart, nullptr},
};

namespace program_threads_detail {
// Row i is the thread of constant i, and no two rows share a name.
constexpr bool table_is_well_formed() {
  for (std::size_t i = 0; i < kProgramThreads.size(); ++i) {
    if (static_cast<std::size_t>(kProgramThreads[i].id) != i || kProgramThreads[i].name.empty()) return false;
    for (std::size_t j = 0; j < i; ++j)
      if (kProgramThreads[j].name == kProgramThreads[i].name) return false;
  }
  return static_cast<std::size_t>(ProgramThreadId::GpuPower) + 1 == kProgramThreads.size();
}
}  // namespace program_threads_detail
static_assert(program_threads_detail::table_is_well_formed(), "one row per thread constant, in order, names unique");

inline constexpr const ProgramThread& program_thread(ProgramThreadId id) {
  return kProgramThreads[static_cast<std::size_t>(id)];
}

// The plan of the thread, its period taken from the settings.
ThreadPlan program_thread_plan(ProgramThreadId id, const Settings& settings);

}  // namespace corvane
