#include "notifications/state.hpp"

#include <gtest/gtest.h>

namespace corvane::notifications {
namespace {

TEST(ToastList, KeepsAtMost200AndReleasesTheOldest) {
  State state("/nonexistent/solar-notifications-v1.json", Store{});
  std::vector<std::weak_ptr<LiveToast>> shown;
  for (int i = 0; i < 201; ++i) {
    auto toast = std::make_shared<LiveToast>();
    shown.push_back(toast);
    state.keep_toast(std::move(toast));
  }
  EXPECT_EQ(state.toast_count(), 200u);
  EXPECT_TRUE(shown.front().expired());
  EXPECT_FALSE(shown[1].expired());
  EXPECT_FALSE(shown.back().expired());
}

TEST(ToastList, IsLockedApartFromTheStore) {
  State state("/nonexistent/solar-notifications-v1.json", Store{});
  auto store = state.store().lock();
  // Keeping a toast while the store is held must not wait for the store.
  state.keep_toast(std::make_shared<LiveToast>());
  EXPECT_EQ(state.toast_count(), 1u);
}

}  // namespace
}  // namespace corvane::notifications
