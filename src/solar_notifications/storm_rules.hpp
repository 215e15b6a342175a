#pragma once
// The rules of the storm family: observed storms ("scales"), NOAA forecasts
// ("forecast") and NOAA warnings ("alerts"). Each runs under the store lock
// and gives the notices it pushed, in order.
#include <cstdint>
#include <vector>

#include "core/strict_json.hpp"
#include "notifications/store.hpp"

namespace corvane::solar_notifications {

struct KpReading {
  bool known = false;
  double value = 0;
};

// data {"t", "g"}: a notice when the observed G level rises to an enabled
// level, or falls to 0 with storm_end on. The first record only initialises.
std::vector<notifications::Notice> storm_rule(notifications::Store& store, const json& data, KpReading kp,
                                              std::uint64_t now);

// data [{"t", "kp"}]: one notice per predicted Kp of 5 to 9 within three days.
std::vector<notifications::Notice> forecast_rule(notifications::Store& store, const json& data, std::uint64_t now);

// data [{"t", "g", "id", "message"}]: one notice per warning of the last hour.
std::vector<notifications::Notice> notify_noaa_warnings(notifications::Store& store, const json& data,
                                                        std::uint64_t now);

// t <= now + ahead and now - t <= behind (0 when t lies ahead).
bool within_window(std::uint64_t t, std::uint64_t now, std::uint64_t ahead, std::uint64_t behind);

}  // namespace corvane::solar_notifications
