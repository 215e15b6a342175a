/*
 * Formats times, numbers, storm levels and Kp values for notices, falling back to plain text where
 * a value cannot be shown.
 */
#include "solar_notifications/texts.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace corvane::solar_notifications {

std::string utc_minute_text(std::uint64_t unix_seconds) {
  std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm parts{};
  char out[64];
  // Seconds are dropped, not rounded: 07:06:40 reads 07:06.
  if (!gmtime_r(&t, &parts) || std::strftime(out, sizeof out, "%Y-%m-%d %H:%M", &parts) == 0) return "unavailable";
  return out;
}

std::string fixed_text(double value, int decimals) {
  char out[64];
  std::snprintf(out, sizeof out, "%.*f", decimals, value);
  return out;
}

std::string storm_level_text(std::uint64_t level) {
  static constexpr std::array<const char*, 5> kNames{"Minor", "Moderate", "Strong", "Severe", "Extreme"};
  // Checked first because level - 1 indexes the names: 3 reads the third, while 0 and 6 give "G0"
  // and "G6".
  if (level < 1 || level > kNames.size()) return "G" + std::to_string(level);
  return "G" + std::to_string(level) + " " + kNames[level - 1];
}

std::string kp_text(bool known, double kp) { return known && std::isfinite(kp) ? fixed_text(kp, 1) : "unavailable"; }

}  // namespace corvane::solar_notifications
