#include "platform/browser/open_in_default_browser.hpp"

#include <gtest/gtest.h>

#include "platform/browser/recording_uri_launcher.hpp"

namespace corvane {
namespace {

TEST(OpenInDefaultBrowser, HandsHttpsUrlsToTheLauncherAsGiven) {
  RecordingUriLauncher launcher;
  const std::string url = "https://corvane.app/download?from=desktop#latest";
  ASSERT_TRUE(open_in_default_browser(launcher, url).ok());
  EXPECT_EQ(launcher.launched(), std::vector<std::string>{url});
}

TEST(OpenInDefaultBrowser, RefusesAnythingButAbsoluteHttps) {
  const std::vector<std::string> refused = {
      "http://corvane.app/",
      "file:///etc/passwd",
      "javascript:alert(1)",
      "corvane://localhost/pulse/index.html",
      "mailto:someone@example.org",
      "https://",
      "https:///path-only",
      "//corvane.app/relative",
      "corvane.app",
      "",
      "https://corvane.app/a b",
      "https://corvane.app/\n--new-window",
      std::string("https://corvane.app/\0tail", 25),
  };
  for (const auto& url : refused) {
    SCOPED_TRACE(url);
    RecordingUriLauncher launcher;
    auto status = open_in_default_browser(launcher, url);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "Could not open your default browser.");
    EXPECT_TRUE(launcher.launched().empty());
  }
  RecordingUriLauncher launcher;
  EXPECT_TRUE(open_in_default_browser(launcher, "HTTPS://Corvane.app/x").ok());
}

TEST(OpenInDefaultBrowser, LauncherFailureGivesTheFixedSentence) {
  RecordingUriLauncher launcher(false);
  auto status = open_in_default_browser(launcher, "https://corvane.app/");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "Could not open your default browser.");
  EXPECT_EQ(launcher.launched().size(), 1u);
}

}  // namespace
}  // namespace corvane
