#pragma once
// The session's view of a miner started through the process launcher.
#include <memory>

#include "mining/miner_child.hpp"
#include "system/process/launcher.hpp"

namespace corvane::mining {

class JobMinerChild final : public MinerChild {
 public:
  explicit JobMinerChild(process::JobChild child) : child_(std::move(child)) {}
  bool has_ended() override { return !child_.running(); }
  std::optional<int> exit_code() override { return child_.exit_code(); }
  Status stop() override { return process::begin_stop_job(child_); }
  Result<process::StopProgress> stop_progress() override { return process::stop_job_progress(child_); }
  std::optional<process::ChildIdentity> identity() const override { return process::child_identity(child_); }
  const process::JobChild& job() const { return child_; }

 private:
  process::JobChild child_;
};

}  // namespace corvane::mining
