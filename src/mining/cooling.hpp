#pragma once
// The GPU power helper seen from the mining session: the task that starts it
// after each launch while adaptive power is on, and the page's "Enable
// cooling" for the miner that runs now. Neither waits for the helper itself:
// once started it runs by itself until that miner ends.
#include <filesystem>
#include <functional>
#include <memory>

#include "core/clock.hpp"
#include "core/result.hpp"
#include "core/threads.hpp"
#include "mining/blocking.hpp"
#include "mining/caller_check.hpp"
#include "mining/launch.hpp"
#include "mining/session.hpp"
#include "system/process/launcher.hpp"

namespace corvane::mining {

// Starts the helper for one miner process and returns once the start has
// been decided: success, or its one sentence. It may block on a prompt.
using PowerScript = std::function<Status(const process::ChildIdentity& miner)>;

inline constexpr const char* kAdaptivePowerRefused =
    "The system did not approve adaptive GPU power. Use Enable cooling in Mining to retry.";

// Runs the script once; whatever its failure, "desktop-events.log" in folder
// gets kAdaptivePowerRefused.
void gpu_power_task(const std::filesystem::path& folder, const process::ChildIdentity& miner,
                    const PowerScript& script, const Clock& clock);

// The launch's power task: gpu_power_task once, on a thread of the plan in
// threads, so that neither the launch nor the mining lock waits for a
// prompt; the set stops it at exit like its other threads.
StartPowerTask power_task_starter(PowerScript script, std::shared_ptr<const Clock> clock, ThreadSet& threads,
                                  ThreadPlan plan);

// "Enable cooling": the caller check, then the running miner's identity under
// the mining lock ("State unavailable", "Start mining first"), then the
// script on the blocking pool with no lock held ("Power control unavailable"
// when that task fails, else the script's own sentence). Logs nothing and
// leaves the session as it is.
Status cooler_mining(State& mining, const CallerCheck& check, const BlockingRunner& run_blocking,
                     const PowerScript& script);

}  // namespace corvane::mining
