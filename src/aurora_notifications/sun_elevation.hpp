#pragma once
// The Sun's elevation by NOAA's general solar position approximation, good to
// a fraction of a degree: enough to tell night (-6 degrees or lower) from day.
#include <cstdint>

namespace corvane::aurora_notifications {

// Degrees above the horizon at latitude/longitude (degrees, east positive)
// at the UTC time unix_seconds.
double sun_elevation_degrees(std::uint64_t unix_seconds, double latitude, double longitude);

}  // namespace corvane::aurora_notifications
