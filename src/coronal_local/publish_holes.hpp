#pragma once
// publish_local_holes: a detection round's rows into feeds::State as the
// entry "holesLocal"; a changed list, published without error on a tick with
// Pulse access, then goes to the notification evaluator.
#include <optional>
#include <string>

#include "core/clock.hpp"
#include "core/strict_json.hpp"
#include "feeds/feed_engine.hpp"
#include "feeds/state.hpp"

namespace corvane::coronal_local {

// The evaluator is called after the solar lock is released, with Kp unknown.
// A poisoned solar lock drops the rows.
void publish_local_holes(feeds::State& solar, const Clock& clock, const feeds::Evaluator& evaluate,
                         const json& rows, const std::optional<std::string>& error);

}  // namespace corvane::coronal_local
