/*
 * Checks that a command is reachable only from the web view and origin its grant names. The first
 * test asks check_access directly; the next two send calls through route_page_call into a
 * Dispatcher whose bodies record that they ran, so a refusal is proved by both the answer and the
 * untouched record. The last two compare access_list and kGrants with command_decls(), which ties
 * the three descriptions of the same rights together.
 */
#include "commands/access.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "commands/dispatcher.hpp"
#include "commands/testing/test_app.hpp"

namespace corvane::commands {
namespace {

using testing::AnswerBox;
using testing::TestApp;

struct Row {
  const char* command;
  const char* label;
  const char* url;
  bool allowed;
};

TEST(AccessCheck, NameLabelAndOrigin) {
  const Origins c = origins_for(Settings{});
  // Refused rows sit close to allowed ones, so each points at one part of the check. For
  // identity_challenge, an explicit port 443 passes because it is the https default, while 8443, a
  // user name, plain http or a longer host that merely begins with the service host fail.
  // Start_mining fails on the case of one letter, and the last row fails because its URL does not
  // parse.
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
  auto app = std::make_shared<TestApp>();
  Dispatcher dispatcher;
  // Atomic because commands that are not RunMode::Now run their bodies on detached threads of
  // TestApp.
  std::atomic<int> ran{0};
  for (const CommandDecl& decl : command_decls())
    dispatcher.install(decl.name, [&](CommandContext&) {
      ++ran;
      return Answer(json(nullptr));
    });
  // One entry for each web view named in the grants, each showing a page its own commands accept,
  // so a refusal below comes from pairing a view with another view's command.
  const std::pair<const char*, const char*> views[] = {{"main", "https://corvane.app/"},
                                                       {"mining", "corvane://localhost/index.html"},
                                                       {"pulse", "corvane://localhost/pulse/index.html"},
                                                       {"notifications", "corvane://localhost/pulse/notifications.html"}};
  std::size_t allowed = 0;
  for (const CommandDecl& decl : command_decls()) {
    for (auto [label, url] : views) {
      if (!check_access(app->origins(), decl.name, label, url).ok()) continue;
      // A command that also passed from a second view would fail here; one that passed from no
      // view would leave the total below short.
      EXPECT_EQ(label, decl.grant.webview) << decl.name;
      ++allowed;
    }
  }
  EXPECT_EQ(allowed, command_decls().size()) << "each command passes from exactly one view";
  // The same calls through the route: only the granted view's reach a body.
  int refused = 0;
  for (const CommandDecl& decl : command_decls()) {
    for (auto [label, url] : views) {
      // Skips the one granted view, leaving three views to refuse each command; with the 24
      // commands spelled out in the capability test, that makes 72 calls.
      if (label == decl.grant.webview) continue;
      AnswerBox box;
      route_page_call(app, dispatcher, Call{std::string(decl.name), json::object(),
                                            std::make_shared<FixedCaller>(label, url), box.responder()});
      auto answer = box.wait();
      // wait() gives nullopt when no answer comes within ten seconds, and the next line
      // dereferences it, so this has to stop the test.
      ASSERT_TRUE(answer) << decl.name;
      EXPECT_EQ(answer->error(), "command not allowed") << decl.name << " from " << label;
      ++refused;
    }
  }
  // Without at least one refused call, the zero count of bodies run would prove nothing.
  EXPECT_GT(refused, 0);
  EXPECT_EQ(ran.load(), 0);
}

TEST(AccessCheck, ACallerWithoutAReadablePageOrNoCallerIsRefused) {
  auto app = std::make_shared<TestApp>();
  Dispatcher dispatcher;
  // A plain bool is enough: the body sets it before its answer is delivered, and wait() takes the
  // mutex the responder held, so the write is visible once wait() returns.
  bool ran = false;
  dispatcher.install("open_website", [&](CommandContext&) {
    ran = true;
    return Answer(json(nullptr));
  });
  // The first caller has the label open_website is granted to, so only its unreadable URL can
  // cause the refusal; the second is a null pointer, which must be answered too.
  for (std::shared_ptr<const CallerView> caller :
       {std::shared_ptr<const CallerView>(FixedCaller::without_url("mining")), std::shared_ptr<const CallerView>()}) {
    AnswerBox box;
    route_page_call(app, dispatcher, Call{"open_website", json::object(), caller, box.responder()});
    ASSERT_TRUE(box.wait());
    // wait() copies the first answer and leaves it in the box, so asking again gives the same one.
    EXPECT_EQ(box.wait()->error(), "command not allowed");
  }
  EXPECT_FALSE(ran);
  AnswerBox box;
  // The same command from the same label with a readable page does reach the body, which shows
  // that the refusals above came from the caller and not from the set-up.
  route_page_call(app, dispatcher, Call{"open_website", json::object(),
                                        std::make_shared<FixedCaller>("mining", "corvane://localhost/index.html"),
                                        box.responder()});
  ASSERT_TRUE(box.wait());
  EXPECT_TRUE(box.wait()->ok());
  EXPECT_TRUE(ran);
}

// The access list is the command table read through its grants: one entry
// per command, the service origin only for the website's commands, and the
// remote pattern following the service setting.
TEST(AccessList, OneEntryPerCommandAgreeingWithTheTable) {
  // Capitals and a trailing slash in the base URL: the expected pattern has the host in lower case
  // and a single slash before the star.
  Settings s;
  s.service.base_url = "https://Service.Example/";
  const auto list = access_list(origins_for(s));
  ASSERT_EQ(list.size(), command_decls().size());
  std::set<std::string> names;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const AccessEntry& e = list[i];
    const CommandDecl& decl = command_decls()[i];
    EXPECT_TRUE(names.insert(e.command).second) << e.command << " listed twice";
    EXPECT_EQ(e.command, decl.name);
    EXPECT_EQ(e.webview, decl.grant.webview) << e.command;
    // Comparing two booleans checks both directions: main has the service origin, and no other
    // view has it.
    EXPECT_EQ(e.origin == PageOrigin::Service, e.webview == "main") << e.command;
    EXPECT_EQ(e.remote_pattern, e.webview == "main" ? "https://service.example/*" : "") << e.command;
  }
}

TEST(AccessList, CapabilitySetsGrantEachPermissionSetToOneView) {
  struct Row {
    const char* capability;
    const char* permission;
    const char* webview;
    PageOrigin origin;
    std::vector<std::string_view> commands;
  };
  // The commands stand in the order of the command table, because they are gathered by walking it;
  // moving a command within its group there means moving it here.
  const Row rows[] = {
      {"mining-panel", "panel", "mining", PageOrigin::Local,
       {"mining_state", "connect_external", "choose_pool", "hero_stats", "cooler_mining", "start_mining", "stop_mining",
        "open_website"}},
      {"site-identity", "identity", "main", PageOrigin::Service,
       {"desktop_chat", "identity_challenge", "submit_identity", "clear_identity", "renewal_observation"}},
      {"pulse-panel", "pulse-panel", "pulse", PageOrigin::Local,
       {"pulse_access", "pulse_login", "pulse_state", "pulse_enable", "pulse_action", "solar_state", "solar_ephemeris",
        "solar_image", "solar_observation"}},
      {"notifications-panel", "notifications-panel", "notifications", PageOrigin::Local,
       {"notifications_state", "notifications_save"}},
  };
  // Must hold before the loop, which uses one index for both arrays.
  ASSERT_EQ(std::size(kGrants), std::size(rows));
  std::size_t listed = 0;
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Grant& g = kGrants[i];
    EXPECT_EQ(g.capability, rows[i].capability);
    EXPECT_EQ(g.permission, rows[i].permission);
    EXPECT_EQ(g.webview, rows[i].webview);
    EXPECT_EQ(g.origin, rows[i].origin);
    std::vector<std::string_view> granted;
    for (const CommandDecl& decl : command_decls())
      if (decl.grant.capability == g.capability) granted.push_back(decl.name);
    EXPECT_EQ(granted, rows[i].commands) << g.capability;
    listed += granted.size();
  }
  // A command whose capability matches none of the sets is gathered by no pass of the loop and
  // makes this sum too small.
  EXPECT_EQ(listed, command_decls().size()) << "every command is granted by one of the sets";
}

}  // namespace
}  // namespace corvane::commands
