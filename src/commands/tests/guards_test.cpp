#include "commands/guards.hpp"

#include <gtest/gtest.h>

namespace corvane::commands {
namespace {

struct Row {
  const char* label;
  const char* url;  // nullptr: the URL cannot be read
  const char* expected;  // "" for success
};

std::string run_guard(const Row& row, const std::function<Status(const CallerView&)>& guard) {
  std::shared_ptr<CallerView> caller = row.url ? std::make_shared<FixedCaller>(row.label, row.url)
                                               : std::static_pointer_cast<CallerView>(FixedCaller::without_url(row.label));
  Status st = guard(*caller);
  return st.ok() ? std::string() : st.error();
}

TEST(GuardCommandWindow, WebsiteMode) {
  const Origins origins;
  const Row rows[] = {
      {"main", "https://corvane.app/", ""},
      {"main", "https://corvane.app:443/x", ""},
      {"main", "https://corvane.app/deep/path?q=1#frag", ""},
      {"main", "https://CORVANE.APP/", ""},
      {"main", "https://corvane.app:8443/", "This window cannot perform that action"},
      {"main", "http://corvane.app/", "This window cannot perform that action"},
      {"main", "https://user@corvane.app/", "This window cannot perform that action"},
      {"main", "https://user:pw@corvane.app/", "This window cannot perform that action"},
      {"main", "https://:pw@corvane.app/", "This window cannot perform that action"},
      {"main", "https://corvane.app.evil/", "This window cannot perform that action"},
      {"main", "https://corvane.application/", "This window cannot perform that action"},
      {"main", "https://evil.corvane.app/", "This window cannot perform that action"},
      {"main", "https://corvane.app./", "This window cannot perform that action"},
      {"main", "https://corvane%2eapp/", ""},  // decoded as browsers do
      {"main", "https://corvane.app:0443/", ""},
      {"main", "https://corvane.app:/", ""},
      {"main", "corvane://localhost/index.html", "This window cannot perform that action"},
      {"mining", "https://corvane.app/", "This window cannot perform that action"},
      {"Main", "https://corvane.app/", "This window cannot perform that action"},
      {"main", "not a url", "This window cannot perform that action"},
      {"main", nullptr, "Cannot verify window"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(run_guard(row, [&](const CallerView& c) { return guard_command_window(c, WindowMode::Website, origins); }),
              row.expected)
        << row.label << " " << (row.url ? row.url : "(unreadable)");
}

TEST(GuardCommandWindow, MiningMode) {
  const Origins origins;
  const Row rows[] = {
      {"mining", "corvane://localhost/index.html", ""},
      {"mining", "corvane://localhost/any/where", ""},
      {"mining", "http://localhost/index.html", ""},
      {"mining", "https://localhost:8080/other", ""},
      {"pulse", "corvane://localhost/index.html", "This window cannot perform that action"},
      {"main", "corvane://localhost/index.html", "This window cannot perform that action"},
      {"mining", "https://corvane.app/", "This window cannot perform that action"},
      {"mining", "https://localhost.evil/", "This window cannot perform that action"},
      {"mining", nullptr, "Cannot verify window"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(run_guard(row, [&](const CallerView& c) { return guard_command_window(c, WindowMode::Mining, origins); }),
              row.expected)
        << row.label << " " << (row.url ? row.url : "(unreadable)");
}

TEST(GuardNotificationsWindow, PathExactQueryAllowed) {
  const Origins origins;
  const Row rows[] = {
      {"notifications", "corvane://localhost/pulse/notifications.html", ""},
      {"notifications", "corvane://localhost/pulse/notifications.html?tab=history", ""},
      {"notifications", "corvane://localhost/pulse/notifications.html#top", ""},
      {"notifications", "http://localhost/pulse/notifications.html", ""},
      {"notifications", "corvane://localhost/pulse/notifications.html/", "Window not authorized"},
      {"notifications", "corvane://localhost/pulse/index.html", "Window not authorized"},
      {"notifications", "https://localhost/pulse/notifications.html", "Window not authorized"},
      {"notifications", "http://corvane.app/pulse/notifications.html", "Window not authorized"},
      {"notifications", "https://corvane.app/pulse/notifications.html", "Window not authorized"},
      {"pulse", "corvane://localhost/pulse/notifications.html", "Window not authorized"},
      {"notifications", nullptr, "Window unavailable"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(run_guard(row, [&](const CallerView& c) { return guard_notifications_window(c, origins); }), row.expected)
        << row.label << " " << (row.url ? row.url : "(unreadable)");
}

TEST(TrustedServiceOrigin, FollowsTheServiceHostSetting) {
  EXPECT_TRUE(is_trusted_service_url("https://example.test/x", "example.test"));
  EXPECT_FALSE(is_trusted_service_url("https://corvane.app/", "example.test"));
  EXPECT_FALSE(is_trusted_service_url("https://corvane.app/", ""));
  EXPECT_FALSE(is_trusted_service_url("https:///nohost", ""));
  EXPECT_EQ(service_host_of("https://corvane.app"), "corvane.app");
  EXPECT_EQ(service_host_of("http://corvane.app"), "");
}

}  // namespace
}  // namespace corvane::commands
