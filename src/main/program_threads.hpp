#pragma once
// The program's long-lived threads, in the order set-up starts them, each
// with its name and the period its settings give it. Every thread of the
// program is started from here, on the application's thread set.
#include <array>
#include <chrono>
#include <string_view>

#include "core/settings.hpp"
#include "core/threads.hpp"
#include "shell/app.hpp"

namespace corvane::main {

struct ProgramThread {
  std::string_view name;
  FirstCycle first;
  // Null for a thread whose cycle runs once.
  std::chrono::milliseconds (*period)(const Settings&);
};

inline constexpr std::array kProgramThreads{
    // Step 3: the feed engine, one tick every 2 s.
    ProgramThread{"solar-public-feeds", FirstCycle::AfterPeriod, [](const Settings& s) -> std::chrono::milliseconds { return s.feeds.tick; }},
    // Step 4: local coronal-hole detection, one tick every 2 s.
    ProgramThread{"coronal-local", FirstCycle::AfterPeriod, [](const Settings& s) -> std::chrono::milliseconds { return s.coronal.tick; }},
    // Step 6: the miner supervisor, every second.
    ProgramThread{"miner-supervisor", FirstCycle::AfterPeriod,
                  [](const Settings& s) -> std::chrono::milliseconds { return s.mining.supervisor_period; }},
    // Step 11: the service's verification key at once and every 15 s, the
    // mining watchdog every 100 ms, the website's refresh event every 2 s.
    ProgramThread{"identity-verify", FirstCycle::AtStart,
                  [](const Settings& s) -> std::chrono::milliseconds { return s.mining.identity_key_period; }},
    ProgramThread{"miner-stats", FirstCycle::AtStart,
                  [](const Settings& s) -> std::chrono::milliseconds { return s.mining.miner_stats_period; }},
    ProgramThread{"mining-watchdog", FirstCycle::AfterPeriod,
                  [](const Settings& s) -> std::chrono::milliseconds { return s.mining.watchdog_period; }},
    ProgramThread{"desktop-refresh", FirstCycle::AfterPeriod,
                  [](const Settings& s) -> std::chrono::milliseconds { return s.shell.refresh_period; }},
    // Step 13: the release check, once; the presence heartbeat at once and every 15 s.
    ProgramThread{"update-check", FirstCycle::AtStart, nullptr},
    ProgramThread{"presence-heartbeat", FirstCycle::AtStart,
                  [](const Settings& s) -> std::chrono::milliseconds { return s.pulse.heartbeat_period; }},
    // Not at set-up: each activation of the Pulse relay starts one, whose
    // single cycle runs the relay until it leaves.
    ProgramThread{"pulse-relay", FirstCycle::AtStart, nullptr},
    // Step 15: the tray's status at once and every second.
    ProgramThread{"tray-status", FirstCycle::AtStart,
                  [](const Settings& s) -> std::chrono::milliseconds { return s.shell.tray_status_period; }},
};

// The plan of the listed thread; std::logic_error for a name not listed.
ThreadPlan program_thread_plan(std::string_view name, const Settings& settings);

// Starts the listed thread around cycle (see ThreadSet::start).
template <class F>
Status start_program_thread(shell::App& app, std::string_view name, F cycle) {
  return app.threads().start(program_thread_plan(name, app.settings()), std::move(cycle));
}
// The same, with the cycle built on the new thread.
inline Status start_program_thread_built(shell::App& app, std::string_view name, CycleBuilder build) {
  return app.threads().start_built(program_thread_plan(name, app.settings()), std::move(build));
}

}  // namespace corvane::main
