#pragma once
// Notifications: store limits and delivery.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

struct NotificationSettings {
  // The store in the application data folder.
  std::string store_file = "solar-notifications-v1.json";
  // A store that could not be used is kept under its name plus this suffix.
  std::string bad_store_suffix = ".bad";
  std::size_t store_max_bytes = 1'000'000;
  std::size_t history_limit = 200;
  std::size_t toast_limit = 200;
  // notifications_save accepts at most this many region codes.
  std::size_t region_limit = 250;
  // A desktop notification whose Notify call gets no reply in this time
  // counts as failed.
  std::chrono::milliseconds toast_reply_timeout{10'000};
};

}  // namespace corvane
