#include "solar_notifications/push_record.hpp"

#include <iterator>

namespace corvane::solar_notifications {

std::optional<notifications::Notice> push_notification_record(notifications::Store& store,
                                                              notifications::Notice notice, std::uint64_t now) {
  std::erase_if(store.seen, [now](const auto& entry) { return age(now, entry.second) >= kSeenLifetimeSeconds; });
  if (store.seen.contains(notice.id)) return std::nullopt;
  store.seen[notice.id] = now;
  notifications::append_notice(store, notice);
  return notice;
}

}  // namespace corvane::solar_notifications
