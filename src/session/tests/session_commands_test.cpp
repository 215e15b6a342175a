// pulse_access and pulse_login through the dispatcher, and the feed engine
// deciding access through the real gate.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "commands/dispatcher.hpp"
#include "commands/testing/test_app.hpp"
#include "session/session_commands.hpp"
#include "session/tests/gate_fixture.hpp"
#include "feeds/feed_engine.hpp"
#include "pulse/feed_session.hpp"

namespace corvane::session {
namespace {

using testing::GateFixture;
using testing::kTokenA;
using net::testing_http::ScriptedReply;

const json kAccess = {{"authorized", true}, {"subject", "member-1"}, {"since", 2024}};

class SessionCommands : public ::testing::Test, protected GateFixture {
 protected:
  void SetUp() override {
    start();
    install_session_commands(dispatcher, app);
  }
  commands::Answer call(const std::string& name, std::shared_ptr<const commands::CallerView> caller) {
    commands::testing::AnswerBox box;
    dispatcher.invoke_dispatch(app, commands::Call{name, json::object(), std::move(caller), box.responder()});
    auto a = box.wait();
    if (!a) return fail("no answer");
    return *a;
  }
  std::shared_ptr<commands::FixedCaller> pulse_page = std::make_shared<commands::FixedCaller>("pulse", testing::kPulseUrl);
  commands::Dispatcher dispatcher;
};

TEST_F(SessionCommands, PulseAccessResolvesWithTheServiceReply) {
  server.on("/api/pulse/access", ScriptedReply::json(kAccess.dump()));
  auto a = call("pulse_access", pulse_page);
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(*a, kAccess);

  server.on("/api/pulse/access", ScriptedReply::json("", 401));
  a = call("pulse_access", pulse_page);
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), "Sign in to Corvane to open CV Pulse.");
  EXPECT_TRUE(told_cleared());
}

TEST_F(SessionCommands, PulseLoginOutcomes) {
  auto refused = call("pulse_login", std::make_shared<commands::FixedCaller>("pulse", "https://corvane.test/pulse/"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Window not authorized");
  EXPECT_TRUE(shell.calls.empty());

  shell.fail_show.insert("main");
  auto failed = call("pulse_login", pulse_page);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Cannot open sign in");
  EXPECT_TRUE(shell.scripts.empty());

  shell.fail_show.clear();
  shell.views["main"].visible = false;
  shell.views["pulse"].visible = true;
  auto done = call("pulse_login", pulse_page);
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(*done, json(nullptr));
  EXPECT_EQ(shell.shown(), "main");
  EXPECT_EQ(shell.scripts.back(), "main: document.getElementById('login')?.click()");
}

// The feed engine of the space-weather feeds, with the real gate in front.
struct FeedRun {
  explicit FeedRun(GateFixture& f) : fixture(f) {
    char tmpl[] = "/tmp/corvane-gate-feeds-XXXXXX";
    dir = mkdtemp(tmpl);
    feeds::FeedEngineParts p;
    p.clock = f.clock.get();
    p.solar = f.solar;
    p.session = pulse::feed_session_of(f.state, p.settings);
    p.gate = f.gate.get();
    p.fetch = [this](const std::string& url, const std::map<std::string, std::string>&) {
      urls.push_back(url);
      feeds::FetchAnswer a;
      a.answered = true;
      a.status = 200;
      a.body = "[]";
      return a;
    };
    p.normalize = [](const std::string&, const JsonNode& doc, std::uint64_t) -> Result<json> { return to_json(doc); };
    p.evaluate = [](const std::string&, const json&, bool, double, std::uint64_t) {};
    p.cache_file = dir / "solar-cache-v2.json";
    p.random64 = [] { return std::uint64_t{0}; };
    p.report = [](const std::string&) {};
    engine = std::make_unique<feeds::FeedEngine>(std::move(p));
  }
  ~FeedRun() { std::filesystem::remove_all(dir); }
  void run(int cycles) {
    for (int i = 0; i < cycles; ++i) {
      fixture.clock->advance(std::chrono::seconds(2));
      ASSERT_EQ(engine->cycle(), Cycle::Continue);
    }
  }
  GateFixture& fixture;
  std::filesystem::path dir;
  std::vector<std::string> urls;
  std::unique_ptr<feeds::FeedEngine> engine;
};

TEST_F(SessionCommands, FeedEngineFetchesOnlyWhenSignedIn) {
  server.on("/api/pulse/access", ScriptedReply::json(kAccess.dump()));
  shell.jar.clear();
  {
    FeedRun signed_out(*this);
    signed_out.run(3);
    EXPECT_TRUE(signed_out.urls.empty());
    EXPECT_FALSE(solar->fields.lock()->access_granted);
    EXPECT_EQ(server.request_count(), 0u) << "no session check is sent without a cookie";
  }
  shell.jar = {testing::session_cookie(kTokenA)};
  FeedRun signed_in(*this);
  signed_in.run(3);
  EXPECT_EQ(signed_in.urls.size(), 3u);
  EXPECT_TRUE(solar->fields.lock()->access_granted);
  EXPECT_EQ(server.request_count(), 1u) << "the passed check holds for the next ticks";
}

}  // namespace
}  // namespace corvane::session
