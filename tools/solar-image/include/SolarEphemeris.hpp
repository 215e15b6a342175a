#pragma once
// Low-precision solar ephemeris for an observer at the Earth's centre: fills in B0 and
// the Sun's distance for headers that lack the observer's geometry.

#include <cstdint>

namespace solarimage {

struct SunPosition {
    double meanLongitude;      // degrees
    double rightAscension;     // degrees, 0..360
    double declination;        // degrees
    double apparentLongitude;  // degrees
    double trueObliquity;      // degrees
};

// Julian Date of a Unix time (UTC).
double julianDate(int64_t unixSeconds);

// Sun's position for dd = Julian Date - 2415020 (days from 1900 January 0.5).
SunPosition sunPosition(double dd);

// Heliographic latitude of the disk centre, in degrees.
double solarB0(int64_t unixSeconds);

// Earth-Sun distance in megametres.
double sunDistance(int64_t unixSeconds);

}  // namespace solarimage
