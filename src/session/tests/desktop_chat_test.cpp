// desktop_chat through the dispatcher against a loopback HTTPS fake.
#include <gtest/gtest.h>

#include "commands/dispatcher.hpp"
#include "commands/encoded_answer.hpp"
#include "commands/testing/test_app.hpp"
#include "session/desktop_chat.hpp"
#include "session/tests/gate_fixture.hpp"

namespace corvane::session {
namespace {

using testing::GateFixture;
using testing::kTokenA;
using testing::kTokenB;
using testing::session_cookie;
using net::testing_http::RecordedRequest;
using net::testing_http::ScriptedReply;

class Chat : public ::testing::Test, protected GateFixture {
 protected:
  void SetUp() override {
    settings.pulse.chat_timeout = std::chrono::milliseconds(3000);
    start();
    server.otherwise(ScriptedReply::json(R"({"zeta":1,"alpha":[true]})"));
  }
  commands::Answer call(json args) {
    commands::testing::AnswerBox box;
    if (!dispatcher) {
      dispatcher = std::make_unique<commands::Dispatcher>();
      install_chat_command(*dispatcher, app);
    }
    dispatcher->invoke_dispatch(app, commands::Call{"desktop_chat", std::move(args), site, box.responder()});
    auto a = box.wait();
    if (!a) return fail("no answer");
    return *a;
  }
  std::shared_ptr<commands::FixedCaller> site =
      std::make_shared<commands::FixedCaller>("main", "https://corvane.test/chat");
  std::unique_ptr<commands::Dispatcher> dispatcher;
};

TEST_F(Chat, ActionTable) {
  struct Row {
    json args;
    std::string method, target, body;
  };
  const std::vector<Row> rows = {
      {{{"action", "read"}}, "GET", "/api/desktop-chat", ""},
      {{{"action", "send"}, {"text", "hi \u00b7 there"}, {"requestId", "r-1"}},
       "POST",
       "/api/desktop-chat",
       "{\"requestId\":\"r-1\",\"text\":\"hi \u00b7 there\"}"},
      {{{"action", "send"}}, "POST", "/api/desktop-chat", R"({"requestId":null,"text":null})"},
      {{{"action", "send"}, {"text", nullptr}, {"requestId", nullptr}}, "POST", "/api/desktop-chat",
       R"({"requestId":null,"text":null})"},
      {{{"action", "member"}, {"id", "123456789012345"}}, "GET", "/api/desktop-chat/member/123456789012345", ""},
      {{{"action", "profile"}, {"id", "7"}}, "GET", "/api/desktop-chat/profile/7", ""},
      {{{"action", "presence"}}, "POST", "/api/desktop-chat/presence", "{}"},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    auto a = call(rows[i].args);
    ASSERT_TRUE(a.ok()) << a.error();
    EXPECT_EQ(commands::answer_text(*a), R"({"zeta":1,"alpha":[true]})");
    auto r = server.requests().back();
    EXPECT_EQ(r.method, rows[i].method);
    EXPECT_EQ(r.target, rows[i].target);
    EXPECT_EQ(r.body, rows[i].body);
    EXPECT_EQ(r.header("X-CV-Desktop-Chat").value_or(""), "1");
    EXPECT_EQ(r.header("Cookie").value_or(""), "cv_passkey_session=" + kTokenA);
  }
  EXPECT_EQ(server.request_count(), rows.size());
}

TEST_F(Chat, BadActionsAndIdsSendNothing) {
  struct Row {
    json args;
    std::string sentence;
  };
  const std::vector<Row> rows = {
      {{{"action", "Send"}}, "Invalid chat action"},
      {{{"action", ""}}, "Invalid chat action"},
      {{{"action", "member"}, {"id", "1234567890123456"}}, "Invalid member"},
      {{{"action", "member"}, {"id", ""}}, "Invalid member"},
      {{{"action", "profile"}, {"id", "12a"}}, "Invalid member"},
      {{{"action", "profile"}, {"id", "../x"}}, "Invalid member"},
      {{{"action", "member"}}, "Invalid member"},
      {{{"action", "member"}, {"id", nullptr}}, "Invalid member"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args.dump());
    auto a = call(row.args);
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.error(), row.sentence);
  }
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(Chat, ReplyTable) {
  std::string head = R"({"messages":")";
  const std::string exact = head + std::string(2'000'000 - head.size() - 2, 'm') + "\"}";
  ASSERT_EQ(exact.size(), 2'000'000u);
  ScriptedReply broken = ScriptedReply::json(R"({"messages":[1,2,3]})");
  broken.close_after = 5;
  struct Row {
    const char* name;
    ScriptedReply reply;
    std::string sentence;  // empty: passes
  };
  const std::vector<Row> rows = {
      {"2,000,000 bytes", ScriptedReply::json(exact), ""},
      {"2,000,001 bytes", ScriptedReply::json(exact + " "), "Chat response too large"},
      {"400 with error", ScriptedReply::json(R"({"error":"Slow down, <b>friend</b>"})", 400),
       "Slow down, <b>friend</b>"},
      {"400 with error not text", ScriptedReply::json(R"({"error":5})", 400), "Chat unavailable"},
      {"500 not JSON", ScriptedReply::text("<html>oops</html>", 500), "Chat unavailable"},
      {"200 not JSON", ScriptedReply::text("ok"), "Chat unavailable"},
      {"closed inside the body", broken, "Chat response unavailable"},
      {"302", ScriptedReply::json(R"({"error":"moved"})", 302), "moved"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    server.on("/api/desktop-chat", row.reply);
    auto a = call({{"action", "read"}});
    if (row.sentence.empty()) {
      ASSERT_TRUE(a.ok()) << a.error();
      EXPECT_EQ(commands::answer_value(*a).at("messages").get<std::string>().size(), 2'000'000u - head.size() - 2);
      continue;
    }
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.error(), row.sentence);
  }
}

TEST_F(Chat, NoAnswerIsAConnectionFailure) {
  settings.pulse.chat_timeout = std::chrono::milliseconds(300);
  start();
  ScriptedReply late = ScriptedReply::json("{}");
  late.delay = std::chrono::milliseconds(2000);
  server.on("/api/desktop-chat", late);
  auto a = call({{"action", "read"}});
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), "Chat connection unavailable");
}

TEST_F(Chat, CallerAndSessionRules) {
  site = std::make_shared<commands::FixedCaller>("mining", "https://corvane.test/chat");
  EXPECT_EQ(call({{"action", "read"}}).error(), "This window cannot perform that action");
  site = std::make_shared<commands::FixedCaller>("main", "https://elsewhere.test/");
  EXPECT_EQ(call({{"action", "read"}}).error(), "This window cannot perform that action");
  site = std::make_shared<commands::FixedCaller>("main", "https://corvane.test/chat");
  shell.jar = {session_cookie(std::string(44, 'a'))};
  EXPECT_EQ(call({{"action", "read"}}).error(), "Please sign in again.");
  shell.fail_cookies = true;
  EXPECT_EQ(call({{"action", "read"}}).error(), "Session unavailable");
  EXPECT_EQ(server.request_count(), 0u);
  EXPECT_EQ(generation(), 0u) << "no failure changes any state";
}

TEST_F(Chat, SessionEndedOrSwitchedWhileTheRequestRan) {
  server.on("/api/desktop-chat", [this](const RecordedRequest&) {
    shell.set_jar({});
    return ScriptedReply::json(R"({"messages":[]})");
  });
  EXPECT_EQ(call({{"action", "read"}}).error(), "Please sign in again.");

  shell.set_jar({session_cookie(kTokenA)});
  server.on("/api/desktop-chat", [this](const RecordedRequest&) {
    shell.set_jar({session_cookie(kTokenB)});
    return ScriptedReply::json(R"({"messages":[]})");
  });
  EXPECT_EQ(call({{"action", "read"}}).error(), "Session changed");
  EXPECT_EQ(generation(), 0u);
}

}  // namespace
}  // namespace corvane::session
