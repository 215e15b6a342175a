/*
 * Computes the Sun's height from a UTC time and a place: the date gives the declination and the
 * equation of time, the clock and longitude give the hour angle, and spherical trigonometry joins
 * them.
 */
#include "aurora_notifications/sun_elevation.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <numbers>

namespace corvane::aurora_notifications {

double sun_elevation_degrees(std::uint64_t unix_seconds, double latitude, double longitude) {
  constexpr double pi = std::numbers::pi;
  constexpr double degree = pi / 180.0;
  const std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm utc{};
  gmtime_r(&t, &utc);
  const int year = utc.tm_year + 1900;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const double days = leap ? 366.0 : 365.0;
  const double day = utc.tm_yday + 1;
  const double hours = utc.tm_hour + utc.tm_min / 60.0 + utc.tm_sec / 3600.0;

  const double g = 2.0 * pi / days * (day - 1.0 + (hours - 12.0) / 24.0);
  const double equation_of_time = 229.18 * (0.000075 + 0.001868 * std::cos(g) - 0.032077 * std::sin(g) -
                                            0.014615 * std::cos(2 * g) - 0.040849 * std::sin(2 * g));
  const double declination = 0.006918 - 0.399912 * std::cos(g) + 0.070257 * std::sin(g) -
                             0.006758 * std::cos(2 * g) + 0.000907 * std::sin(2 * g) -
                             0.002697 * std::cos(3 * g) + 0.00148 * std::sin(3 * g);
  // Each degree east adds 4 minutes. At 06:00 UTC and 90 E this is 360 + 360 = 720 minutes before
  // the equation of time, so the hour angle is near 0: local noon.
  const double true_solar_minutes = 60.0 * hours + equation_of_time + 4.0 * longitude;
  const double hour_angle = (true_solar_minutes / 4.0 - 180.0) * degree;
  const double phi = latitude * degree;
  // Rounding can push the sum just past 1, where asin would return NaN.
  const double cos_zenith = std::clamp(
      std::sin(phi) * std::sin(declination) + std::cos(phi) * std::cos(declination) * std::cos(hour_angle), -1.0,
      1.0);
  // The arcsine of the zenith angle's cosine is the elevation itself.
  return std::asin(cos_zenith) / degree;
}

}  // namespace corvane::aurora_notifications
