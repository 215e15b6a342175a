#pragma once
// The aurora rule ("aurora"): the countries whose most probable night-time
// cell of the OVATION grid reaches 30 %, compared with the last forecast
// kept in `baseline`. Runs under the store lock.
#include <cstdint>
#include <string>
#include <vector>

#include "aurora_notifications/geography.hpp"
#include "core/strict_json.hpp"
#include "notifications/store.hpp"
#include "solar_notifications/evaluator.hpp"
#include "solar_notifications/storm_rules.hpp"

namespace corvane::aurora_notifications {

inline constexpr std::size_t kMaxGridText = 90'000;
inline constexpr unsigned kVisibleProbability = 30;  // percent
inline constexpr double kNightElevation = -6.0;      // degrees, civil twilight's end

// One candidate per country: its best night cell.
struct AuroraRegion {
  std::string code;
  std::string name;
  double latitude = 0;
  double longitude = 0;
  std::uint8_t probability = 0;
};

// Activity level 0..3 from the current estimated Kp, and its label.
unsigned aurora_level(solar_notifications::KpReading kp);
const char* aurora_level_label(unsigned level);

// data {"t", "forecast", "encoding", "grid"}: zero or one notice, already in
// the history. A malformed, stale or oversized forecast changes nothing.
std::vector<notifications::Notice> build_aurora_alerts(notifications::Store& store, const json& data,
                                                       solar_notifications::KpReading kp, std::uint64_t now,
                                                       const Geography& geography = load_geography());

// The rule as the evaluator's aurora hook, over the built-in geography.
solar_notifications::AuroraRule aurora_rule();

}  // namespace corvane::aurora_notifications
