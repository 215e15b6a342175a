/*
 * Reads the system's wall and steady clocks and converts calendar dates and 100-ns ticks to Unix
 * seconds. Wall times before 1970 are clamped to 0 on each route, so now_unix and utc_now_seconds
 * follow one rule.
 */
#include "core/clock.hpp"

#include <condition_variable>
#include <thread>
#include <time.h>

namespace corvane {

namespace {
constexpr std::int64_t kTicksAt1970 = 116'444'736'000'000'000;
constexpr std::int64_t kSecondsFromYear1To1970 = 62'135'683'200;  // counted from day 1 = 0001-01-01

// Day number with 0001-01-01 as day 1 (proleptic Gregorian).
std::int64_t day_number(int year, unsigned month, unsigned day) {
  std::int64_t y = year - 1;
  static const int kBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  // The divisions count leap days in the finished years; this year's is added below once February
  // is past. 2000-03-01 gives 730180, which is 11017 days after 1970-01-01 (719163). The month
  // must be 1 to 12, as it indexes the table unchecked.
  std::int64_t days = y * 365 + y / 4 - y / 100 + y / 400 + kBefore[month - 1] + day;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (leap && month > 2) ++days;
  return days;
}
}  // namespace

std::int64_t unix_from_epoch_ticks(std::int64_t ticks) {
  if (ticks < kTicksAt1970) return 0;
  // Partial seconds are dropped: 25,000,000 ticks past 1970 give 2.
  return (ticks - kTicksAt1970) / 10'000'000;
}

std::int64_t unix_from_civil(int year, unsigned month, unsigned day, std::int64_t seconds_of_day) {
  std::int64_t v = day_number(year, month, day) * 86'400 + seconds_of_day - kSecondsFromYear1To1970;
  return v < 0 ? 0 : v;
}

std::int64_t SystemClock::now_unix() const {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // Same rule as the 100-ns tick form: anything before 1970 reads as 0.
  return ts.tv_sec < 0 ? 0 : static_cast<std::int64_t>(ts.tv_sec);
}

std::int64_t SystemClock::utc_now_seconds() const {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm t{};
  time_t s = ts.tv_sec;
  gmtime_r(&s, &t);
  // tm counts years from 1900 and months from 0.
  return unix_from_civil(t.tm_year + 1900, static_cast<unsigned>(t.tm_mon + 1), static_cast<unsigned>(t.tm_mday),
                         t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec);
}

SteadyTime SystemClock::now_steady() const { return std::chrono::steady_clock::now(); }

void SystemClock::sleep_for(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

bool SystemClock::sleep_for(std::chrono::milliseconds duration, std::stop_token stop) {
  std::mutex m;
  std::condition_variable_any wake;
  std::unique_lock l(m);
  // Only a stop request wakes it; a spurious wake-up goes back to sleep.
  wake.wait_for(l, stop, duration, [] { return false; });
  // Asks the token again, so a stop that arrives just as the time runs out still returns false.
  return !stop.stop_requested();
}

}  // namespace corvane
