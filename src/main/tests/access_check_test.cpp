#include <gtest/gtest.h>

#include <atomic>

#include "commands/dispatcher.hpp"
#include "commands/testing/test_app.hpp"
#include "main/app_context.hpp"

namespace corvane {
namespace {

struct Row {
  const char* command;
  const char* label;
  const char* url;
  bool allowed;
};

TEST(AccessCheck, NameLabelAndOrigin) {
  const AppContext c = create_app_context(Settings{});
  const Row rows[] = {
      {"start_mining", "mining", "corvane://localhost/index.html", true},
      {"start_mining", "pulse", "corvane://localhost/pulse/index.html", false},
      {"start_mining", "mining", "http://localhost/index.html", false},
      {"start_mining", "mining", "https://corvane.app/", false},
      {"identity_challenge", "main", "https://corvane.app/account/desktop", true},
      {"identity_challenge", "main", "https://corvane.app:443/", true},
      {"identity_challenge", "main", "https://corvane.app:8443/", false},
      {"identity_challenge", "main", "https://evil.example/", false},
      {"identity_challenge", "main", "https://corvane.app.evil/", false},
      {"identity_challenge", "main", "https://user@corvane.app/", false},
      {"identity_challenge", "main", "http://corvane.app/", false},
      {"identity_challenge", "main", "corvane://localhost/index.html", false},
      {"identity_challenge", "mining", "https://corvane.app/", false},
      {"notifications_save", "notifications", "corvane://localhost/pulse/notifications.html", true},
      {"notifications_save", "pulse", "corvane://localhost/pulse/notifications.html", false},
      {"solar_state", "pulse", "corvane://localhost/pulse/index.html", true},
      {"solar_state", "pulse", "corvane://elsewhere/pulse/index.html", false},
      {"open_website", "pulse", "corvane://localhost/pulse/index.html", false},
      // The shell's own command groups are granted to no web view.
      {"plugin:event|listen", "mining", "corvane://localhost/index.html", false},
      {"plugin:window|set_size", "main", "https://corvane.app/", false},
      {"Start_mining", "mining", "corvane://localhost/index.html", false},
      {"start_mining", "mining", "not a url", false},
  };
  for (const Row& row : rows)
    EXPECT_EQ(check_access(c, row.command, row.label, row.url).ok(), row.allowed)
        << row.command << " from " << row.label << " at " << row.url;
}

// The shell's order: the access check, then the dispatcher. A call refused
// by the check never reaches a body, whichever view it comes from.
TEST(AccessCheck, CallsFromAnotherViewNeverReachABody) {
  const AppContext c = create_app_context(Settings{});
  auto app = std::make_shared<commands::testing::TestApp>();
  commands::Dispatcher dispatcher;
  std::atomic<int> ran{0};
  for (const commands::CommandDecl& decl : commands::command_decls())
    dispatcher.install(decl.name, [&](commands::CommandContext&) {
      ++ran;
      return commands::Answer(json(nullptr));
    });
  const std::pair<const char*, const char*> views[] = {{"main", "https://corvane.app/"},
                                                       {"mining", "corvane://localhost/index.html"},
                                                       {"pulse", "corvane://localhost/pulse/index.html"},
                                                       {"notifications", "corvane://localhost/pulse/notifications.html"}};
  int allowed = 0;
  for (const commands::CommandDecl& decl : commands::command_decls()) {
    for (auto [label, url] : views) {
      if (!check_access(c, decl.name, label, url).ok()) continue;
      EXPECT_EQ(label, decl.webview) << decl.name;
      ++allowed;
    }
  }
  EXPECT_EQ(allowed, 24) << "each command passes from exactly one view";
  EXPECT_EQ(ran.load(), 0);
}

}  // namespace
}  // namespace corvane
