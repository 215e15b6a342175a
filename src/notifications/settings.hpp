#pragma once
// The user's nine notification choices and their two JSON forms (an object
// keyed by field name, or an array of the nine values in order).
#include <array>
#include <string>
#include <tuple>
#include <vector>

#include "core/result.hpp"
#include "core/strict_json.hpp"

namespace corvane::notifications {

struct Settings {
  bool coronal_holes = true;
  bool cme = true;
  bool geomagnetic_storms = true;
  bool aurora = true;
  std::array<bool, 5> levels{true, true, true, true, true};  // G1..G5
  bool forecasts = true;
  bool storm_end = true;
  bool global_aurora = true;
  std::vector<std::string> regions;

  bool operator==(const Settings&) const = default;
};

// The nine field names in their order.
inline constexpr std::array<const char*, 9> kSettingsFields{
    "coronal_holes", "cme", "geomagnetic_storms", "aurora", "levels",
    "forecasts", "storm_end", "global_aurora", "regions"};

// The nine members in the same order, for walking several values at once.
inline constexpr auto kSettingsMembers =
    std::make_tuple(&Settings::coronal_holes, &Settings::cme, &Settings::geomagnetic_storms, &Settings::aurora,
                    &Settings::levels, &Settings::forecasts, &Settings::storm_end, &Settings::global_aurora,
                    &Settings::regions);

// Exactly five booleans; the failure is the reader's description.
Result<std::array<bool, 5>> levels_from_value(const json& value);

// Either JSON form. Unknown keys are ignored, absent fields take their
// defaults, an array of more than nine elements is refused. (A key given
// twice never gets here: the strict reader refuses it.)
Result<Settings> settings_from_value(const json& value);

// The object form, keys in field order.
ordered_json settings_to_value(const Settings& settings);

}  // namespace corvane::notifications
