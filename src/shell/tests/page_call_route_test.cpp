#include <gtest/gtest.h>

#include "commands/access.hpp"
#include "commands/dispatcher.hpp"
#include "shell/app.hpp"
#include "shell/testing/fake_shell.hpp"
#include "shell/view_caller.hpp"

namespace corvane::shell {
namespace {

class PageCallsTest : public ::testing::Test {
 protected:
  PageCallsTest()
      : app(std::make_shared<shell::App>(settings, shell::AppIdentity{}, shell, 1)) {
    shell.views["mining"].url = "corvane://localhost/index.html";
    shell.views["pulse"].url = "corvane://localhost/pulse/index.html";
    shell.views["main"].url = "https://corvane.app/";
    shell.views["main"].visible = false;
    shell.views["mining"].visible = true;
  }
  std::optional<Result<json>> call(const std::string& label, const std::string& command, json args = json::object()) {
    std::optional<Result<json>> answer;
    commands::Call c;
    c.name = command;
    c.payload = std::move(args);
    c.caller = std::make_shared<shell::ViewCaller>(label, shell);
    c.responder = commands::Responder([&](commands::Answer r) { answer.emplace(std::move(r)); });
    commands::route_page_call(app, dispatcher, std::move(c));
    return answer;
  }
  Settings settings;
  shell::testing::FakeShell shell;
  std::shared_ptr<shell::App> app;
  commands::Dispatcher dispatcher;
};

TEST_F(PageCallsTest, OpenWebsiteFromTheMiningPageSwitchesToMain) {
  auto answer = call("mining", "open_website");
  ASSERT_TRUE(answer);
  ASSERT_TRUE(answer->ok()) << answer->error();
  EXPECT_EQ(shell.shown(), "main");
}

TEST_F(PageCallsTest, RefusedCallsNeverReachTheDispatcher) {
  struct Case {
    const char* label;
    const char* url;
    const char* command;
  } cases[] = {
      {"pulse", "corvane://localhost/pulse/index.html", "start_mining"},
      {"pulse", "corvane://localhost/pulse/index.html", "open_website"},
      {"main", "https://corvane.app/", "open_website"},
      {"main", "https://elsewhere.example/", "identity_challenge"},
      {"main", "corvane://localhost/index.html", "identity_challenge"},
      {"mining", "https://corvane.app/", "open_website"},
      {"mining", "corvane://localhost/index.html", "plugin:window|set_size"},
      {"mining", "corvane://localhost/index.html", "no_such_command"},
  };
  for (const auto& c : cases) {
    shell.views[c.label].url = c.url;
    shell.calls.clear();
    auto answer = call(c.label, c.command);
    ASSERT_TRUE(answer) << c.command;
    ASSERT_FALSE(answer->ok()) << c.label << " " << c.command;
    EXPECT_EQ(answer->error(), "command not allowed") << c.label << " " << c.command;
    EXPECT_TRUE(shell.calls.empty()) << "no section changed for " << c.command;
  }
  EXPECT_EQ(shell.shown(), "mining");
}

TEST_F(PageCallsTest, AViewWithoutAReadablePageIsRefused) {
  shell.views["mining"].url = "";
  auto answer = call("mining", "open_website");
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok());
  EXPECT_EQ(shell.shown(), "mining");
}

// The check reads the page the view shows at the time of the call, not the
// one it showed when the caller was made.
TEST_F(PageCallsTest, TheCallerReadsTheViewsPageAtEachAsking) {
  shell::ViewCaller caller("mining", shell);
  EXPECT_EQ(caller.label(), "mining");
  EXPECT_EQ(caller.current_url().value(), "corvane://localhost/index.html");
  shell.views["mining"].url = "https://corvane.app/";
  EXPECT_EQ(caller.current_url().value(), "https://corvane.app/");
  auto answer = call("mining", "open_website");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->error(), "command not allowed");
  EXPECT_FALSE(shell::ViewCaller("gone", shell).current_url().ok());
}

}  // namespace
}  // namespace corvane::shell
