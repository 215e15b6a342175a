#pragma once
// The coronal-hole rule ("holesLocal"): a locally detected candidate is
// announced when it first appears supported, gains magnetic support, grows
// markedly or reaches the central meridian. Runs under the store lock.
#include <array>
#include <cstdint>
#include <vector>

#include "core/strict_json.hpp"
#include "notifications/store.hpp"

namespace corvane::solar_notifications {

// What the rule keeps of a row under "hole:" + id: the members it reads
// back, not the contour, so a store full of copies stays small.
inline constexpr std::array<const char*, 6> kHoleCopyMembers{"area",     "classification", "latitude",
                                                             "longitude", "magneticallySupported", "t"};

std::vector<notifications::Notice> coronal_hole_rule(notifications::Store& store, const json& rows,
                                                     std::uint64_t now);

}  // namespace corvane::solar_notifications
