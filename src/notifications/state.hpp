#pragma once
// The managed state of the notifications subsystem: the store behind its own
// lock, and the list of live toasts behind a second lock (never nested).
#include <cstddef>
#include <deque>
#include <filesystem>
#include <memory>

#include "core/guarded.hpp"
#include "core/settings/notifications.hpp"
#include "notifications/store.hpp"

namespace corvane::notifications {

// A toast that is on screen; keeping it alive keeps its handlers alive.
class LiveToast {
 public:
  virtual ~LiveToast() = default;
};

inline constexpr std::string_view kSettingsUnavailable = "Settings unavailable";

class State {
 public:
  // `store` as read from the file at `path` (the base of the first save's merge).
  State(std::filesystem::path path, Store store, std::size_t toast_limit = 200, std::size_t max_bytes = 1'000'000)
      : file_(std::make_shared<SavedStore>(std::move(path), store, max_bytes)),
        store_(std::move(store)),
        toast_limit_(toast_limit) {}

  const std::filesystem::path& path() const { return file_->path(); }
  const std::shared_ptr<SavedStore>& file() const { return file_; }
  Guarded<Store>& store() { return store_; }

  // Appends under the toast lock; beyond the limit the oldest is released.
  void keep_toast(std::shared_ptr<LiveToast> toast);
  std::size_t toast_count();

 private:
  std::shared_ptr<SavedStore> file_;
  Guarded<Store> store_;
  Guarded<std::deque<std::shared_ptr<LiveToast>>> toasts_;
  std::size_t toast_limit_;
};

// Set-up's step: loads "<data folder>/<store file>" (keeping an unusable one
// aside as ".bad") and builds the state around it.
std::shared_ptr<State> open_notifications_state(const std::filesystem::path& data_folder,
                                                const NotificationSettings& settings);

}  // namespace corvane::notifications
