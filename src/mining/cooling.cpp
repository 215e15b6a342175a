#include "mining/cooling.hpp"

#include "mining/events_log.hpp"

namespace corvane::mining {

void gpu_power_task(const std::filesystem::path& folder, const process::ChildIdentity& miner,
                    const PowerScript& script, const Clock& clock) {
  Status started = fail(kAdaptivePowerRefused);
  try {
    started = script(miner);
  } catch (...) {
  }
  if (!started) append_desktop_event(folder, kAdaptivePowerRefused, clock);
}

StartPowerTask power_task_starter(PowerScript script, std::shared_ptr<const Clock> clock, ThreadSet& threads,
                                  ThreadPlan plan) {
  return [script = std::move(script), clock = std::move(clock), &threads, plan = std::move(plan)](
             const std::filesystem::path& folder, process::ChildIdentity miner) {
    Status started = threads.start(plan, [script, clock, folder, miner] { gpu_power_task(folder, miner, script, *clock); });
    // No thread: the launch still counts, and "Enable cooling" can retry.
    if (!started) append_desktop_event(folder, kAdaptivePowerRefused, *clock);
  };
}

Status cooler_mining(State& mining, const CallerCheck& check, const BlockingRunner& run_blocking,
                     const PowerScript& script) {
  if (auto allowed = check(); !allowed) return allowed;
  std::optional<process::ChildIdentity> miner;
  {
    auto session = mining.session.lock();
    if (session.poisoned()) return fail("State unavailable");
    if (miner_running(*session)) miner = session->child->identity();
  }
  if (!miner) return fail("Start mining first");
  // The outer failure is the task's, the inner one the script's own sentence.
  auto outcome = run_and_wait<Status>(
      run_blocking, [script, id = *miner] { return Result<Status>(script(id)); }, "Power control unavailable");
  if (!outcome) return fail(outcome.error());
  return *outcome;
}

}  // namespace corvane::mining
