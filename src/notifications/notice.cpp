#include "notifications/notice.hpp"

namespace corvane::notifications {

ordered_json notice_to_value(const Notice& n) {
  ordered_json o = ordered_json::object();
  o["id"] = n.id;
  o["category"] = n.category;
  o["title"] = n.title;
  o["body"] = n.body;
  o["observed_at"] = n.observed_at;
  // Converting from the byte-ordered form keeps free JSON in byte order.
  o["target"] = ordered_json(n.target);
  o["delivery"] = n.delivery;
  return o;
}

}  // namespace corvane::notifications
