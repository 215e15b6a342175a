#pragma once
// A miner child driven by the test: it ends when told, and its stops succeed
// or fail as scripted.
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
  int stops = 0;
  bool released = false;
  std::optional<process::ChildIdentity> identity = process::ChildIdentity{4242, 99};
};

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
      return fail(e);
    }
    script_->ended = true;
    return {};
  }
  std::optional<process::ChildIdentity> identity() const override { return script_->identity; }

 private:
  std::shared_ptr<ChildScript> script_;
};

}  // namespace corvane::mining::testing
