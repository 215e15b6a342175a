#include "notifications/state.hpp"

namespace corvane::notifications {

void State::keep_toast(std::shared_ptr<LiveToast> toast) {
  std::shared_ptr<LiveToast> released;
  {
    // A poisoned list still only holds handles; keeping one more is safe.
    auto list = toasts_.lock();
    list->push_back(std::move(toast));
    if (list->size() > toast_limit_) {
      released = std::move(list->front());
      list->pop_front();
    }
  }
  // The oldest toast is released outside the lock: its handlers may run code.
}

std::size_t State::toast_count() {
  auto list = toasts_.lock();
  return list->size();
}

std::shared_ptr<State> open_notifications_state(const std::filesystem::path& data_folder,
                                                const NotificationSettings& settings) {
  std::filesystem::path path = data_folder / settings.store_file;
  Store store = load_notification_store(path, LoadOptions{settings.store_max_bytes, settings.bad_store_suffix});
  return std::make_shared<State>(std::move(path), std::move(store), settings.toast_limit, settings.store_max_bytes);
}

}  // namespace corvane::notifications
