#pragma once
// One notification raised (or about to be raised) for the user.
#include <cstdint>
#include <string>

#include "core/strict_json.hpp"

namespace corvane::notifications {

inline constexpr const char* kDeliveryPending = "pending";

struct Notice {
  std::string id;
  std::string category;
  std::string title;
  std::string body;
  std::uint64_t observed_at = 0;  // Unix seconds
  json target;                    // handed to the Pulse page on a click
  std::string delivery = kDeliveryPending;

  bool operator==(const Notice&) const = default;
};

// The seven keys in declared order; free JSON inside keeps byte order.
ordered_json notice_to_value(const Notice& notice);

}  // namespace corvane::notifications
