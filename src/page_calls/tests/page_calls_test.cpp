#include "page_calls/page_calls.hpp"

#include <gtest/gtest.h>

#include "shell/testing/fake_shell.hpp"

namespace corvane {
namespace {

class PageCallsTest : public ::testing::Test {
 protected:
  PageCallsTest()
      : context(create_app_context(settings)),
        app(std::make_shared<shell::App>(settings, shell::AppIdentity{}, shell, 1)) {
    shell.views["mining"].url = "corvane://localhost/index.html";
    shell.views["pulse"].url = "corvane://localhost/pulse/index.html";
    shell.views["main"].url = "https://corvane.app/";
    shell.views["main"].visible = false;
    shell.views["mining"].visible = true;
  }
  std::optional<Result<json>> call(const std::string& label, const std::string& command, json args = json::object()) {
    std::optional<Result<json>> answer;
    route_page_call(app, context, dispatcher,
                    PageCall{label, command, std::move(args), [&](Result<json> r) { answer.emplace(std::move(r)); }});
    return answer;
  }
  Settings settings;
  AppContext context;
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

}  // namespace
}  // namespace corvane
