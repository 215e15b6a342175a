#pragma once
// An application for command tests: each task and each piece of blocking
// work runs on a thread of its own, the section switch is recorded, and
// answers are caught for checking. A task holds the application, so the last
// reference may go on a task thread; nothing here joins then.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "commands/command_host.hpp"
#include "commands/call.hpp"

namespace corvane::commands::testing {

class TestApp final : public CommandHost {
 public:
  explicit TestApp(Settings settings = {}) : CommandHost(std::move(settings)) {}
  TestApp(Settings settings, Origins origins) : CommandHost(std::move(settings), std::move(origins)) {}

  Status switch_section(std::string_view label) override {
    std::lock_guard lock(mutex_);
    if (!switch_failure.empty()) return fail(switch_failure);
    sections.emplace_back(label);
    return {};
  }
  void spawn_task(std::function<void()> task) override { std::thread(std::move(task)).detach(); }
  void spawn_blocking(std::function<void()> work) override {
    if (drop_blocking) return;  // the work is released unrun, as a pool shutting down does
    std::thread(std::move(work)).detach();
  }

  std::vector<std::string> switched() {
    std::lock_guard lock(mutex_);
    return sections;
  }

  std::string switch_failure;  // set before the call to make the switch fail
  bool drop_blocking = false;  // set before the call to drop its blocking work

 private:
  std::mutex mutex_;
  std::vector<std::string> sections;
};

// Collects the answers given through one responder.
class AnswerBox {
 public:
  Responder responder() {
    return Responder([this](Answer a) {
      std::lock_guard lock(mutex_);
      answers_.push_back(std::move(a));
      thread_ = std::this_thread::get_id();
      changed_.notify_all();
    });
  }
  // The first answer, waiting at most `limit` for it.
  std::optional<Answer> wait(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return !answers_.empty(); });
    if (answers_.empty()) return std::nullopt;
    return answers_.front();
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return answers_.size();
  }
  std::thread::id thread() {
    std::lock_guard lock(mutex_);
    return thread_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Answer> answers_;
  std::thread::id thread_;
};

}  // namespace corvane::commands::testing
