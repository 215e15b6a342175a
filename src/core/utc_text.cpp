/*
 * Converts between Unix seconds and UTC text by splitting a time into whole days, which the
 * std::chrono calendar types turn into a date, and seconds within the day, which plain arithmetic
 * handles. The functions share no state.
 */
#include "core/utc_text.hpp"

#include <chrono>
#include <cstdio>

namespace corvane {

namespace {

constexpr std::int64_t kDay = 86'400;

// Rounds down where plain division rounds toward zero. For -1 second it gives day -1, not day 0,
// which leaves 86399 seconds of the day: 1969-12-31 at 23:59:59.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Does not check the length of s, so the caller must have done so. A sign or a blank fails like
// any other non-digit.
bool digits(std::string_view s, std::size_t from, std::size_t count, int& out) {
  out = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

std::optional<std::string> format_utc(std::int64_t unix_seconds, UtcForm form) {
  // Beyond ±10^14 s the year has more than four digits anyway; this keeps the day count in range.
  if (unix_seconds < -100'000'000'000'000 || unix_seconds > 100'000'000'000'000) return std::nullopt;
  const std::int64_t days = floor_div(unix_seconds, kDay);
  // In 0..86399 for negative times too, because days was rounded down.
  const std::int64_t of_day = unix_seconds - days * kDay;
  const std::chrono::year_month_day ymd{std::chrono::sys_days{std::chrono::days{days}}};
  const int year = static_cast<int>(ymd.year());
  if (!ymd.ok() || year < 0 || year > 9999) return std::nullopt;
  char text[32];
  const unsigned month = static_cast<unsigned>(ymd.month());
  const unsigned day = static_cast<unsigned>(ymd.day());
  if (form == UtcForm::Date) {
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", year, month, day);
  } else {
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", year, month, day,
                  static_cast<int>(of_day / 3600), static_cast<int>(of_day / 60 % 60), static_cast<int>(of_day % 60));
  }
  return std::string(text);
}

std::optional<std::int64_t> parse_utc_date_time(std::string_view s) {
  // The length is tested first, which makes every fixed index here and in the digits calls valid.
  if (s.size() != 19 || s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':' || s[16] != ':') return std::nullopt;
  int year, month, day, hour, minute, second;
  if (!digits(s, 0, 4, year) || !digits(s, 5, 2, month) || !digits(s, 8, 2, day) || !digits(s, 11, 2, hour) ||
      !digits(s, 14, 2, minute) || !digits(s, 17, 2, second))
    return std::nullopt;
  // A leap second, written as 60, is refused as well.
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  const std::chrono::year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                        std::chrono::day{static_cast<unsigned>(day)}};
  // Without this test 2023-02-30 would silently become 2 March in the conversion to days.
  if (!ymd.ok()) return std::nullopt;
  const std::int64_t days = std::chrono::sys_days{ymd}.time_since_epoch().count();
  // For 1970-01-02 00:01:05 this is 1 * 86400 + 0 + 60 + 5 = 86465.
  return days * kDay + hour * 3600 + minute * 60 + second;
}

}  // namespace corvane
