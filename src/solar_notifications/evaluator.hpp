#pragma once
// evaluate_solar_notifications: one feed's new data (or the new local holes)
// against the store. The rule of the key, the body extension and the first
// save run under the store lock; the toasts are shown after it is released,
// and each delivery is then recorded and saved again.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/strict_json.hpp"
#include "notifications/state.hpp"
#include "notifications/toast_sink.hpp"
#include "solar_notifications/storm_rules.hpp"

namespace corvane::solar_notifications {

// The aurora rule's place: under the store lock, the notices it pushed.
using AuroraRule = std::function<std::vector<notifications::Notice>(notifications::Store& store, const json& data,
                                                                    KpReading kp, std::uint64_t now)>;

// Keys: "scales", "forecast", "alerts", "cme", "holesLocal", and "aurora"
// (through `aurora`, nothing while it is empty); any other key does nothing.
// A poisoned store lock skips the evaluation.
void evaluate_solar_notifications(notifications::State& state, notifications::ToastSink& sink, std::string_view key,
                                  const json& data, bool kp_known, double kp, std::uint64_t now,
                                  const AuroraRule& aurora = {});

// The evaluator as the feed thread and local detection call it:
// (key, data, kp_known, kp, now) over the shared state and sink.
using BoundEvaluator =
    std::function<void(const std::string& key, const json& data, bool kp_known, double kp, std::uint64_t now)>;
BoundEvaluator bind_solar_evaluator(std::shared_ptr<notifications::State> state,
                                    std::shared_ptr<notifications::ToastSink> sink, AuroraRule aurora = {});

}  // namespace corvane::solar_notifications
