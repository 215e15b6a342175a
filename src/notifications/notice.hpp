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

// The one field list of a Notice in declared order, walked by notice_to_value
// and by the store's reader: visit(name, member) once per member.
template <class N, class Visit>
void visit_notice_fields(N& n, Visit&& visit) {
  visit("id", n.id);
  visit("category", n.category);
  visit("title", n.title);
  visit("body", n.body);
  visit("observed_at", n.observed_at);
  visit("target", n.target);
  visit("delivery", n.delivery);
}

// The seven keys in declared order; free JSON inside keeps byte order.
ordered_json notice_to_value(const Notice& notice);

}  // namespace corvane::notifications
