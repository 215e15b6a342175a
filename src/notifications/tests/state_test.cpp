/*
 * Checks the state that holds the store and the live toasts: the limit on kept toasts, the
 * separate locking of the two, and the opening of a state from a data folder. The toast tests
 * never save, so their path need not exist.
 */
#include "notifications/state.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "core/testing/temp_dir.hpp"

namespace corvane::notifications {
namespace {

TEST(ToastList, KeepsAtMost200AndReleasesTheOldest) {
  State state("/nonexistent/solar-notifications-v1.json", Store{});
  std::vector<std::weak_ptr<LiveToast>> shown;
  // One more than the limit of 200: toast 0 must be released and toast 1 kept. The list holds weak
  // pointers so that the test itself keeps no toast alive.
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
  // Held by this same thread until the test ends, so a keep_toast that needed this lock could not
  // finish.
  auto store = state.store().lock();
  // Keeping a toast while the store is held must not wait for the store.
  state.keep_toast(std::make_shared<LiveToast>());
  EXPECT_EQ(state.toast_count(), 1u);
}

TEST(OpenState, LoadsTheStoreFromTheDataFolderAndKeepsABadOne) {
  corvane::testing::TempDir temp("corvane-state");
  const std::filesystem::path& dir = temp.path();
  { std::ofstream(dir / "solar-notifications-v1.json") << R"({"settings":{"cme":false})"; }  // cut short
  auto state = open_notifications_state(dir, NotificationSettings{});
  EXPECT_EQ(state->path(), dir / "solar-notifications-v1.json");
  EXPECT_EQ(*state->store().lock(), Store{});
  EXPECT_TRUE(std::filesystem::exists(dir / "solar-notifications-v1.json.bad"));
  { std::ofstream(dir / "solar-notifications-v1.json") << R"({"settings":{"cme":false}})"; }
  // With the closing brace present the file loads, although it has no history, seen or baseline.
  EXPECT_FALSE(open_notifications_state(dir, NotificationSettings{})->store().lock()->settings.cme);
}

}  // namespace
}  // namespace corvane::notifications
