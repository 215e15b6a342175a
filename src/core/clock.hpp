#pragma once
// Time for every thread: wall seconds for records, monotonic instants for
// deadlines, and sleep. Injected so that tests drive time by hand.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <stop_token>

namespace corvane {

using SteadyTime = std::chrono::steady_clock::time_point;

class Clock {
 public:
  virtual ~Clock() = default;
  // Whole Unix seconds; 0 for any time before 1970.
  virtual std::int64_t now_unix() const = 0;
  // The same value, read through the calendar.
  virtual std::int64_t utc_now_seconds() const = 0;
  virtual SteadyTime now_steady() const = 0;
  virtual void sleep_for(std::chrono::milliseconds duration) = 0;
  // Sleeps until the duration has passed or a stop is requested, whichever
  // comes first; false when stopped.
  virtual bool sleep_for(std::chrono::milliseconds duration, std::stop_token stop) = 0;
};

class SystemClock final : public Clock {
 public:
  std::int64_t now_unix() const override;
  std::int64_t utc_now_seconds() const override;
  SteadyTime now_steady() const override;
  void sleep_for(std::chrono::milliseconds duration) override;
  bool sleep_for(std::chrono::milliseconds duration, std::stop_token stop) override;
};

// Conversions shared by both clock forms, exposed for tests.
std::int64_t unix_from_epoch_ticks(std::int64_t ticks_100ns_since_1601);
std::int64_t unix_from_civil(int year, unsigned month, unsigned day, std::int64_t seconds_of_day);

}  // namespace corvane
