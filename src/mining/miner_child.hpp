#pragma once
// The running miner as the session sees it: a zero-wait test for its end, its
// exit code, and the stop of its whole process group, begun and looked at
// without waiting. The launcher's JobChild fills it in the program; tests use
// a fake. Dropping it releases the child.
#include <optional>

#include "core/result.hpp"
#include "system/process/launcher.hpp"

namespace corvane::mining {

class MinerChild {
 public:
  virtual ~MinerChild() = default;
  // Zero-timeout wait: true once the process has ended.
  virtual bool has_ended() = 0;
  // The exit code of an ended process, when it can be read.
  virtual std::optional<int> exit_code() = 0;
  // Kills the group and every descendant without waiting for their end; on a
  // begun stop it kills once more. Error: "Unable to confirm miner stop".
  // Stopping a stopped child succeeds.
  virtual Status stop() = 0;
  // A begun stop, without waiting: Ended once all have ended (the handles are
  // then closed), Ending meanwhile, and "Waiting for miner termination" when
  // they have not ended 10 s after the first stop.
  virtual Result<process::StopProgress> stop_progress() = 0;
  // The process's (pid, start time) while it is held; nothing once stopped.
  virtual std::optional<process::ChildIdentity> identity() const = 0;
};

}  // namespace corvane::mining
