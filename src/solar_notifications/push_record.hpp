#pragma once
// The one way a notice enters the history.
#include <cstdint>
#include <optional>
#include <vector>

#include "notifications/store.hpp"

namespace corvane::solar_notifications {

inline constexpr std::uint64_t kSeenLifetimeSeconds = 2'592'000;  // 30 days

// Prunes `seen` of keys 30 days old or more, then, unless the id is in
// `seen`, records it at now and appends the notice (the newest 200 stay).
std::optional<notifications::Notice> push_notification_record(notifications::Store& store,
                                                              notifications::Notice notice, std::uint64_t now);

// The rules' form: a pushed notice joins `out`.
inline void push_notice(std::vector<notifications::Notice>& out, notifications::Store& store,
                        notifications::Notice notice, std::uint64_t now) {
  if (auto pushed = push_notification_record(store, std::move(notice), now)) out.push_back(std::move(*pushed));
}

// now - then, or 0 when then lies ahead.
inline std::uint64_t age(std::uint64_t now, std::uint64_t then) { return now > then ? now - then : 0; }

}  // namespace corvane::solar_notifications
