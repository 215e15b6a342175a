#pragma once
// A miner child driven by the test: it ends when told, and its stops succeed
// or fail as scripted. A scripted "Waiting for miner termination" is a kill
// that went out but whose end is not seen: the stop's progress gives it.
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "mining/miner_child.hpp"

namespace corvane::mining::testing {

struct ChildScript {
  bool ended = false;
  std::optional<int> exit_code;
  std::deque<std::string> stop_failures;  // consumed one per stop; empty means success
  bool ends_when_killed = false;          // a kill that went out ends the process itself
  int ending_looks = 0;                   // looks at a successful stop that still see it ending
  int stops = 0;
  bool released = false;
  std::optional<process::ChildIdentity> identity = process::ChildIdentity{4242, 99};
};

inline constexpr const char* kNotSeenEnding = "Waiting for miner termination";

class FakeChild final : public MinerChild {
 public:
  explicit FakeChild(std::shared_ptr<ChildScript> script) : script_(std::move(script)) {}
  ~FakeChild() override { script_->released = true; }
  bool has_ended() override { return script_->ended; }
  std::optional<int> exit_code() override { return script_->exit_code; }
  Status stop() override {
    ++script_->stops;
    if (!script_->stop_failures.empty()) {
      auto e = script_->stop_failures.front();
      script_->stop_failures.pop_front();
      if (e != kNotSeenEnding) return fail(e);
      not_seen_ = true;
      if (script_->ends_when_killed) script_->ended = true;
      return {};
    }
    script_->ended = true;
    stopped_ = true;
    return {};
  }
  Result<process::StopProgress> stop_progress() override {
    if (not_seen_) {
      not_seen_ = false;
      return fail(kNotSeenEnding);
    }
    if (!stopped_ || script_->ending_looks-- > 0) return process::StopProgress::Ending;
    return process::StopProgress::Ended;
  }
  std::optional<process::ChildIdentity> identity() const override { return script_->identity; }

 private:
  std::shared_ptr<ChildScript> script_;
  bool not_seen_ = false;
  bool stopped_ = false;
};

}  // namespace corvane::mining::testing
