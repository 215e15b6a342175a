#pragma once
// Test double of the Clock: it moves only when told, and sleeping advances it.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <stop_token>

#include "core/clock.hpp"

namespace corvane {

class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::int64_t unix_seconds = 1'700'000'000) : unix_ms_(unix_seconds * 1000) {}
  std::int64_t now_unix() const override {
    std::lock_guard g(mutex_);
    return unix_ms_ < 0 ? 0 : unix_ms_ / 1000;
  }
  std::int64_t utc_now_seconds() const override { return now_unix(); }
  SteadyTime now_steady() const override {
    std::lock_guard g(mutex_);
    return SteadyTime{} + steady_;
  }
  void sleep_for(std::chrono::milliseconds duration) override { advance(duration); }
  // Advances unless stopped: a stopped sleeper never moves the clock.
  bool sleep_for(std::chrono::milliseconds duration, std::stop_token stop) override {
    if (stop.stop_requested()) return false;
    advance(duration);
    return !stop.stop_requested();
  }
  void advance(std::chrono::milliseconds duration) {
    std::lock_guard g(mutex_);
    unix_ms_ += duration.count();
    steady_ += duration;
  }
  void set_unix(std::int64_t unix_seconds) {
    std::lock_guard g(mutex_);
    unix_ms_ = unix_seconds * 1000;
  }

 private:
  mutable std::mutex mutex_;
  std::int64_t unix_ms_;
  std::chrono::milliseconds steady_{0};
};

}  // namespace corvane
