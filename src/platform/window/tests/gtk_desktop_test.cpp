// What other threads read of the window's views: whether a view exists, its
// page URL and its cookies, answered from what the main thread keeps, so
// that a thread that asks every tick does not wait on the main loop.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "platform/main_loop/testing/iterate_until.hpp"
#include "core/testing/temp_dir.hpp"
#include "platform/main_loop/main_thread.hpp"
#include "platform/webview/web_contexts.hpp"
#include "platform/window/gtk_desktop.hpp"

namespace corvane::platform {
namespace {

using namespace std::chrono_literals;

template <class F>
bool iterate_until(F done, std::chrono::milliseconds limit = 20s) {
  return iterate_main_loop_until(done, limit);
}

class GtkDesktopViews : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    mark_main_thread();
    application_ = gtk_application_new("com.corvane.DesktopViewsTest", G_APPLICATION_NON_UNIQUE);
    g_application_register(G_APPLICATION(application_), nullptr, nullptr);
  }
  void SetUp() override {
    desktop_ = std::make_unique<GtkDesktop>(application_);
    ASSERT_TRUE(desktop_->create_window({"Views", "", 400, 300, 200, 200}));
    WebContextOptions options;
    options.data_folder = dir_ / "data";
    options.cache_folder = dir_ / "cache";
    contexts_ = std::make_unique<WebContexts>(options);
    auto context = contexts_->get("local-panel");
    ASSERT_TRUE(context) << context.error();
    context_ = *context;
    WebViewOptions view;
    view.label = "panel";
    auto made = std::make_unique<SectionWebView>(context_, view);
    made->load("about:blank");
    ASSERT_TRUE(desktop_->add_webview(std::move(made), true));
    ASSERT_TRUE(iterate_until([&] { return desktop_->webview_url("panel").ok(); }));
  }
  void TearDown() override {
    desktop_.reset();
    contexts_.reset();
  }

  // f on another thread while this one holds the main context, as the
  // running program does, but leaves it alone for 2 s: true when f answered
  // within them. The loop then runs until f ends.
  template <class F>
  bool answers_without_main_loop(F f) {
    g_main_context_acquire(nullptr);
    auto answer = std::async(std::launch::async, f);
    bool ready = answer.wait_for(2s) == std::future_status::ready;
    g_main_context_release(nullptr);
    iterate_until([&] { return answer.wait_for(0s) == std::future_status::ready; });
    answer.get();
    return ready;
  }

  testing::TempDir dir_{"corvane-desktop-views"};
  static inline GtkApplication* application_ = nullptr;
  std::unique_ptr<GtkDesktop> desktop_;
  std::unique_ptr<WebContexts> contexts_;
  WebKitWebContext* context_ = nullptr;
};

TEST_F(GtkDesktopViews, ThreadsReadViewsAndPageUrlsWithoutTheMainLoop) {
  EXPECT_TRUE(answers_without_main_loop([&] {
    EXPECT_TRUE(desktop_->has_webview("panel"));
    EXPECT_FALSE(desktop_->has_webview("other"));
    auto url = desktop_->webview_url("panel");
    ASSERT_TRUE(url) << url.error();
    EXPECT_EQ(*url, "about:blank");
    EXPECT_EQ(desktop_->webview_url("other").error(), "Web view unavailable");
  }));
}

TEST_F(GtkDesktopViews, CookiesReadAgainAfterAChangeAndOtherwiseWithoutTheMainLoop) {
  const std::string url = "https://corvane.test/";
  auto read = [&] { return desktop_->cookies("panel", url); };
  auto first = std::async(std::launch::async, read);
  ASSERT_TRUE(iterate_until([&] { return first.wait_for(0s) == std::future_status::ready; }));
  auto none = first.get();
  ASSERT_TRUE(none) << none.error();
  EXPECT_TRUE(none->empty());
  EXPECT_TRUE(answers_without_main_loop([&] { EXPECT_TRUE(read()->empty()); }));

  // A cookie set afterwards is seen by the next read.
  bool added = false;
  SoupCookie* cookie = soup_cookie_new("session", "v1", "corvane.test", "/", -1);
  webkit_cookie_manager_add_cookie(
      webkit_web_context_get_cookie_manager(context_), cookie, nullptr,
      [](GObject*, GAsyncResult*, gpointer data) { *static_cast<bool*>(data) = true; }, &added);
  soup_cookie_free(cookie);
  ASSERT_TRUE(iterate_until([&] { return added; }));
  std::optional<Result<std::vector<Cookie>>> seen;
  ASSERT_TRUE(iterate_until([&] {
    auto again = std::async(std::launch::async, read);
    if (!iterate_until([&] { return again.wait_for(0s) == std::future_status::ready; })) return false;
    seen.emplace(again.get());
    return seen->ok() && seen->value().size() == 1;
  }));
  EXPECT_EQ((*seen)->at(0).name, "session");
  EXPECT_EQ((*seen)->at(0).value, "v1");
}

}  // namespace
}  // namespace corvane::platform

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
