#pragma once
// The CME rule ("cme"): the newest CMEs of the last day, at most three new
// notices per evaluation; runs under the store lock.
#include <cstdint>
#include <vector>

#include "core/strict_json.hpp"
#include "notifications/store.hpp"

namespace corvane::solar_notifications {

inline constexpr std::size_t kCmeNoticesPerEvaluation = 3;

std::vector<notifications::Notice> cme_rule(notifications::Store& store, const json& data, std::uint64_t now);

}  // namespace corvane::solar_notifications
