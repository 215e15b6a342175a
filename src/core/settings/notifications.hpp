#pragma once
// Notifications: store limits and delivery.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

struct NotificationSettings {
};

}  // namespace corvane
