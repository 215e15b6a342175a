#pragma once
// Readable notices in test failure messages. gtest finds PrintTo by the
// argument's namespace, so it lives beside the type.
#include <ostream>

#include "notifications/notice.hpp"

namespace corvane::notifications {
inline void PrintTo(const Notice& n, std::ostream* os) { *os << notice_to_value(n).dump(); }
}  // namespace corvane::notifications
