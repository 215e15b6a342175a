/*
 * Tables of caller label, page URL and expected error pin down which windows may issue commands.
 * run_guard turns a row into a FixedCaller, applies the guard given as a lambda and reduces its
 * Status to text for comparison. A window must pass on both its label and its URL, and an
 * unreadable URL has its own error, distinct from a refusal. The later tests change the Origins or
 * the service setting to show that the accepted hosts follow configuration.
 */
#include "commands/guards.hpp"

#include <gtest/gtest.h>

#include "commands/testing/test_app.hpp"

namespace corvane::commands {
namespace {

// One case of a guard table; the error text is compared exactly, so rewording a message in a guard
// breaks these rows.
struct Row {
  const char* label;
  const char* url;  // nullptr: the URL cannot be read
  const char* expected;  // "" for success
};

// A null url selects a caller whose URL cannot be read, which differs from one whose URL is
// readable but malformed. Success becomes the empty string, so a guard must not fail with an empty
// message, or the failure would count as a pass here.
std::string run_guard(const Row& row, const std::function<Status(const CallerView&)>& guard) {
  // The cast gives the two branches of the conditional a common pointer type.
  std::shared_ptr<CallerView> caller = row.url ? std::make_shared<FixedCaller>(row.label, row.url)
                                               : std::static_pointer_cast<CallerView>(FixedCaller::without_url(row.label));
  Status st = guard(*caller);
  return st.ok() ? std::string() : st.error();
}

TEST(GuardCommandWindow, WebsiteMode) {
  const Origins origins;
  // The label match is case-sensitive while the host match is not. What counts is the effective
  // port: no port, an empty one, 443 and 0443 all come to 443, but 8443 is refused. User info is
  // refused even when just a password is written. Host rows cover a longer suffix, a longer name,
  // a subdomain and a trailing dot, so a prefix or substring comparison would fail here. Text that
  // is no URL is refused, whereas the null row cannot be verified.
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
  // The path is ignored in this mode, but the label and the shell's scheme are both required: the
  // pulse and main rows use an address that passes for mining and fail on the label alone.
  const Row rows[] = {
      {"mining", "corvane://localhost/index.html", ""},
      {"mining", "corvane://localhost/any/where", ""},
      // "localhost" over http is some other local process, not the shell.
      {"mining", "http://localhost/index.html", "This window cannot perform that action"},
      {"mining", "https://localhost:8080/other", "This window cannot perform that action"},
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
  // Here the path must match to the last character, so a trailing slash is refused, while a query
  // or fragment does not take part in the comparison. This guard has its own two messages, one for
  // a refusal and one for an unreadable URL, and they differ from those of guard_command_window.
  const Row rows[] = {
      {"notifications", "corvane://localhost/pulse/notifications.html", ""},
      {"notifications", "corvane://localhost/pulse/notifications.html?tab=history", ""},
      {"notifications", "corvane://localhost/pulse/notifications.html#top", ""},
      {"notifications", "http://localhost/pulse/notifications.html", "Window not authorized"},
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

// A shell that serves its pages under an http host name of its own: that
// host passes with any scheme and path for the mining page, and over http
// only for the notifications page.
TEST(LocalChecks, ShellHttpHostNamePassesWhenTheShellHasOne) {
  Origins origins;
  origins.http_local_host = "corvane.localhost";
  const Row mining[] = {
      {"mining", "http://corvane.localhost/index.html", ""},
      {"mining", "https://corvane.localhost:8443/any/path", ""},
      {"mining", "http://localhost/index.html", "This window cannot perform that action"},
      {"pulse", "http://corvane.localhost/index.html", "This window cannot perform that action"},
  };
  for (const Row& row : mining)
    EXPECT_EQ(run_guard(row, [&](const CallerView& c) { return guard_command_window(c, WindowMode::Mining, origins); }),
              row.expected)
        << row.label << " " << row.url;
  const Row notifications[] = {
      {"notifications", "http://corvane.localhost/pulse/notifications.html?x=1", ""},
      {"notifications", "https://corvane.localhost/pulse/notifications.html", "Window not authorized"},
      {"notifications", "http://localhost/pulse/notifications.html", "Window not authorized"},
      {"notifications", "http://corvane.localhost/pulse/notifications.html/", "Window not authorized"},
  };
  for (const Row& row : notifications)
    EXPECT_EQ(run_guard(row, [&](const CallerView& c) { return guard_notifications_window(c, origins); }), row.expected)
        << row.label << " " << row.url;
}

TEST(TrustedServiceOrigin, FollowsTheServiceHostSetting) {
  EXPECT_TRUE(is_trusted_service_url("https://example.test/x", "example.test"));
  EXPECT_FALSE(is_trusted_service_url("https://corvane.app/", "example.test"));
  // An empty service host accepts nothing. The next row is the tricky one: a URL without a host
  // would equal the empty setting if the two were simply compared.
  EXPECT_FALSE(is_trusted_service_url("https://corvane.app/", ""));
  EXPECT_FALSE(is_trusted_service_url("https:///nohost", ""));
  EXPECT_EQ(service_host_of("https://corvane.app"), "corvane.app");
  // A service address without https yields an empty host, which by the rows above then matches no
  // page, so the website window loses its access instead of being accepted over http.
  EXPECT_EQ(service_host_of("http://corvane.app"), "");
}

}  // namespace
}  // namespace corvane::commands

namespace corvane::commands {
namespace {

// The website check of a running application follows the service setting,
// not a second copy of the service host.
TEST(TrustedServiceOrigin, ApplicationOriginsFollowTheServiceSetting) {
  Settings settings;
  // Mixed case and a trailing slash check that the setting is reduced to a lower-case host, the
  // form that URL hosts are compared in.
  settings.service.base_url = "https://Service.Example/";
  auto app = std::make_shared<testing::TestApp>(settings);
  EXPECT_EQ(app->origins().service_host, "service.example");
  FixedCaller on_service("main", "https://service.example/account");
  // The default host must stop working once another service is configured; if it still passed, the
  // guard would be using a built-in name.
  FixedCaller on_default("main", "https://corvane.app/account");
  EXPECT_TRUE(guard_command_window(on_service, WindowMode::Website, app->origins()).ok());
  EXPECT_EQ(guard_command_window(on_default, WindowMode::Website, app->origins()).error(),
            "This window cannot perform that action");
  // Ties the two defaults together: Origins built without settings must name the same host as the
  // default service address.
  EXPECT_EQ(Origins{}.service_host, service_host_of(ServiceSettings{}.base_url));
}

}  // namespace
}  // namespace corvane::commands
