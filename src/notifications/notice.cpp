#include "notifications/notice.hpp"

namespace corvane::notifications {

ordered_json notice_to_value(const Notice& n) {
  ordered_json o = ordered_json::object();
  // Converting from the byte-ordered form keeps free JSON in byte order.
  visit_notice_fields(n, [&](const char* name, const auto& member) { o[name] = ordered_json(member); });
  return o;
}

}  // namespace corvane::notifications
