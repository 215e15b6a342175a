#pragma once
// The pieces of notification texts: UTC times to the minute, numbers with a
// fixed count of decimals, storm level names.
#include <cstdint>
#include <string>

namespace corvane::solar_notifications {

// "%Y-%m-%d %H:%M" in UTC, e.g. "2025-03-01 07:05".
std::string utc_minute_text(std::uint64_t unix_seconds);
// printf's "%.*f".
std::string fixed_text(double value, int decimals);
// "G3 Strong" for level 3; levels 1 to 5.
std::string storm_level_text(std::uint64_t level);
// The current estimated Kp: one decimal when known and finite, else "unavailable".
std::string kp_text(bool known, double kp);

}  // namespace corvane::solar_notifications
