#pragma once
// A toast sink for tests: records every notice it is asked to show, answers
// with scripted outcomes (success when none is left), can report a late
// failure before it returns, and fails the test when it is called while the
// store lock is held.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "notifications/toast_sink.hpp"

namespace corvane::notifications::testing {

struct ToastOutcome {
  std::optional<std::string> failure;       // show_toast fails with this text
  std::optional<std::string> late_failure;  // recorded as the desktop's later report, before returning
};

class RecordingToastSink final : public ToastSink {
 public:
  // With a state, the sink checks that its store lock is free while it runs
  // (switch off where another thread may hold it) and can record late failures.
  explicit RecordingToastSink(State* state = nullptr, bool check_store_free = true)
      : state_(state), check_store_free_(check_store_free) {}

  void script(ToastOutcome outcome) {
    std::lock_guard<std::mutex> l(mutex_);
    outcomes_.push_back(std::move(outcome));
  }

  Result<std::shared_ptr<LiveToast>> show_toast(const Notice& notice) override {
    if (state_ && check_store_free_ && store_held()) {
      ADD_FAILURE() << "show_toast ran while the store lock was held (" << notice.id << ")";
    }
    ToastOutcome outcome;
    {
      std::lock_guard<std::mutex> l(mutex_);
      shown_.push_back(notice);
      if (!outcomes_.empty()) {
        outcome = std::move(outcomes_.front());
        outcomes_.pop_front();
      }
    }
    if (outcome.late_failure && state_) record_delivery_failure(*state_, notice.id, *outcome.late_failure);
    if (outcome.failure) return fail(*outcome.failure);
    auto toast = std::make_shared<LiveToast>();
    std::lock_guard<std::mutex> l(mutex_);
    toasts_.push_back(toast);
    return std::shared_ptr<LiveToast>(toast);
  }

  std::vector<Notice> shown() {
    std::lock_guard<std::mutex> l(mutex_);
    return shown_;
  }
  // Every toast handed out, in order; expired once the state released it.
  std::vector<std::weak_ptr<LiveToast>> toasts() {
    std::lock_guard<std::mutex> l(mutex_);
    return toasts_;
  }

 private:
  // Asked from another thread: a mutex's own holder may not try it.
  bool store_held() {
    bool held = false;
    std::thread([&] { held = !state_->store().try_lock(); }).join();
    return held;
  }

  State* state_;
  bool check_store_free_;
  std::mutex mutex_;
  std::deque<ToastOutcome> outcomes_;
  std::vector<Notice> shown_;
  std::vector<std::weak_ptr<LiveToast>> toasts_;
};

}  // namespace corvane::notifications::testing
