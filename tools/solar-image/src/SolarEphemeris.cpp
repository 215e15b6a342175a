/*
 * Computes the Sun's position, the tilt B0 and the distance to the Sun from a Unix time, using
 * truncated series of periodic terms. Times pass through julianDate() and become days or Julian
 * centuries since Julian date 2415020.0, the epoch of the coefficients. solarB0() builds on the
 * longitude from sunPosition(), while sunDistance() has its own shorter series. Angles are in
 * degrees unless a step works in arcseconds, and distances come out in megametres.
 */
#include "SolarEphemeris.hpp"

#include <cmath>
#include <ctime>

namespace solarimage {

namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kPi = 3.14159265358979323846;

double sinDeg(double d) { return std::sin(d * kDegToRad); }
double cosDeg(double d) { return std::cos(d * kDegToRad); }

}  // namespace

// Counts days with integer arithmetic on a year that starts in March, so the leap day falls at its
// end. For Unix time 0, a = 1, y = 6769 and mm = 10, giving day number 2440588; midnight then
// subtracts half a day, for 2440587.5. The divisions must stay integer ones.
double julianDate(int64_t unixSeconds)
{
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    const long year = tm.tm_year + 1900L;
    const long month = tm.tm_mon + 1L;
    const long a = (14 - month) / 12;
    const long y = year + 4800 - a;
    const long mm = month + 12 * a - 3;
    const long jdn = tm.tm_mday + (153 * mm + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
    // Julian days begin at noon, hence the 12 taken from the hour.
    return static_cast<double>(jdn) + (tm.tm_hour - 12) / 24.0 + tm.tm_min / 1440.0 + tm.tm_sec / 86400.0;
}

// The argument is days since Julian date 2415020.0, not a Julian date. The longitude l is summed
// in arcseconds, while the angles inside sinDeg() and cosDeg() are in degrees. Each fmod() drops
// whole turns before the offset is added, which keeps the arguments small.
SunPosition sunPosition(double dd)
{
    const double t = dd / 36525.0;
    double l = (279.696678 + std::fmod(36000.768925 * t, 360.0)) * 3600.0;

    const double me = 358.475844 + std::fmod(35999.04975 * t, 360.0);
    l += (6910.1 - 17.2 * t) * sinDeg(me) + 72.3 * sinDeg(2.0 * me);

    const double mv = 212.603219 + std::fmod(58517.803875 * t, 360.0);
    l += 4.8 * cosDeg(299.1017 + mv - me) + 5.5 * cosDeg(148.3133 + 2.0 * mv - 2.0 * me) +
         2.5 * cosDeg(315.9433 + 2.0 * mv - 3.0 * me) + 1.6 * cosDeg(345.2533 + 3.0 * mv - 4.0 * me) +
         1.0 * cosDeg(318.15 + 3.0 * mv - 5.0 * me);

    const double mm = 319.529425 + std::fmod(19139.8585 * t, 360.0);
    l += 2.0 * cosDeg(343.8883 - 2.0 * mm + 2.0 * me) + 1.8 * cosDeg(200.4017 - 2.0 * mm + me);

    const double mj = 225.328328 + std::fmod(3034.6920239 * t, 360.0);
    l += 7.2 * cosDeg(179.5317 - mj + me) + 2.6 * cosDeg(263.2167 - mj) + 2.7 * cosDeg(87.145 - 2.0 * mj + 2.0 * me) +
         1.6 * cosDeg(109.4933 - 2.0 * mj + me);

    const double d = 350.7376814 + std::fmod(445267.11422 * t, 360.0);
    l += 6.5 * sinDeg(d);

    l += 6.4 * sinDeg(231.19 + 20.2 * t);

    // fmod() keeps the sign of its first argument, so two full turns are added first to make dates
    // before the epoch come out positive: -100 becomes 1295900 arcseconds.
    l = std::fmod(l + 2592000.0, 1296000.0);
    SunPosition p{};
    p.meanLongitude = l / 3600.0;

    // The 20.5 arcseconds are aberration and the next term is nutation. Both come after
    // meanLongitude is saved, so that field contains neither.
    l -= 20.5;
    const double omega = 259.183275 - std::fmod(1934.142008 * t, 360.0);
    l -= 17.2 * sinDeg(omega);

    p.trueObliquity = 23.452294 - 0.0130125 * t + 9.2 * cosDeg(omega) / 3600.0;
    p.apparentLongitude = l / 3600.0;

    const double lambda = p.apparentLongitude;
    // atan2() keeps the quadrant that a plain arctangent would lose. Its negative half is moved up
    // by a turn, so -90 becomes 270.
    double ra = std::atan2(sinDeg(lambda) * cosDeg(p.trueObliquity), cosDeg(lambda)) * kRadToDeg;
    if (ra < 0.0) ra += 360.0;
    p.rightAscension = ra;
    p.declination = std::asin(sinDeg(lambda) * sinDeg(p.trueObliquity)) * kRadToDeg;
    return p;
}

double solarB0(int64_t unixSeconds)
{
    const double dd = julianDate(unixSeconds) - 2415020.0;
    const SunPosition p = sunPosition(dd);
    // meanLongitude lacks aberration, so it is removed here: 20.5 / 3600 degrees.
    const double lambda = p.meanLongitude - 0.005694444444444445;
    // The node drifts slowly, counted in years from 1850; the 50 bridges the gap to the 1900 epoch
    // of dd.
    const double node = 73.666666 + 0.013958333333333333 * (dd / 365.25 + 50.0);
    // 0.1262 is the sine of the solar equator's inclination of 7.25 degrees, so B0 stays within
    // about 7.25 degrees either way.
    return std::asin(0.1262 * sinDeg(lambda - node)) * kRadToDeg;
}

double sunDistance(int64_t unixSeconds)
{
    const double t = (julianDate(unixSeconds) - 2415020.0) / 36525.0;
    const double mv = 212.6 + std::fmod(58517.8 * t, 360.0);
    const double me = 358.476 + std::fmod(35999.0498 * t, 360.0);
    const double mm = 319.5 + std::fmod(19139.86 * t, 360.0);
    const double mj = 225.3 + std::fmod(3034.69 * t, 360.0);
    const double d = 350.7 + std::fmod(445267.11 * t, 360.0);
    const double r = 1.000141 - (0.016748 - 0.0000418 * t) * cosDeg(me) - 0.00014 * cosDeg(2.0 * me) +
                     0.000016 * cosDeg(58.3 + 2.0 * mv - 2.0 * me) + 0.000005 * cosDeg(209.1 + mv - me) +
                     0.000005 * cosDeg(253.8 - 2.0 * mm + 2.0 * me) + 0.000016 * cosDeg(89.5 - mj + me) +
                     0.000009 * cosDeg(357.1 - 2.0 * mj + 2.0 * me) + 0.000031 * cosDeg(d);
    // r is in astronomical units, and sd is the Sun's apparent radius in arcminutes. The last line
    // turns that back into a distance: r = 1 gives sd of about 15.983 and about 149597 Mm.
    const double sd = std::asin(0.0046491838205143824 / r) * 10800.0 / kPi;
    return 2390980.381055092 / sd;
}

}  // namespace solarimage
