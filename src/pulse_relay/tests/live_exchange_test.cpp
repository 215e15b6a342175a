// The exchange with the Pulse endpoint against the loopback HTTPS fake:
// the request's form, the reply bound, and the sentence of each failure.
#include <gtest/gtest.h>

#include "pulse_relay/live_exchange.hpp"
#include "pulse_relay/tests/relay_fixture.hpp"

namespace corvane::pulse_relay {
namespace {

using net::testing_http::ScriptedReply;

class LiveExchange : public ::testing::Test, protected testing::RelayFixture {
 protected:
  Result<LiveReply> post(const ordered_json& body = send_body("n")) {
    return post_pulse_live(relay_client(settings), settings, testing::kTokenA, body);
  }
};

TEST_F(LiveExchange, PostsTheBodyWithTheSessionCookieAndDesktopHeader) {
  then_json({{"ok", true}});
  auto reply = post(react_body("node-1", testing::kPulseId, pulse::Reaction::ThankYou));
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(reply->value, json({{"ok", true}}));
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/api/pulse/live");
  EXPECT_EQ(requests[0].header("Cookie"), "cv_passkey_session=" + testing::kTokenA);
  EXPECT_EQ(requests[0].header("X-CV-Desktop"), "1");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  EXPECT_EQ(requests[0].body,
            R"({"action":"react","node":"node-1","pulse":")" + testing::kPulseId + R"(","reaction":"thank_you"})");
}

TEST_F(LiveExchange, ReplyBodyBoundIs65536Bytes) {
  // A JSON string that fills the body exactly.
  auto body_of = [](std::size_t size) { return "\"" + std::string(size - 2, 'x') + "\""; };
  then_reply(ScriptedReply::json(body_of(65'536)));
  auto exact = post();
  ASSERT_TRUE(exact.ok()) << exact.error();
  EXPECT_EQ(exact->value.get<std::string>().size(), 65'534u);

  then_reply(ScriptedReply::json(body_of(65'537)));
  auto over = post();
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error(), "Invalid Pulse response");
}

TEST_F(LiveExchange, FailuresAreTheirSentences) {
  const std::string accented(200, 'x');
  std::string multibyte;
  for (int i = 0; i < 200; ++i) multibyte += i % 2 ? "\xC3\xA9" : "\xE2\x82\xAC";  // é and €
  struct Case {
    const char* name;
    ScriptedReply reply;
    std::string failure;
  };
  ScriptedReply cut = ScriptedReply::json(std::string(100, ' ') + "{}");
  cut.close_after = 10;
  ScriptedReply no_head;
  no_head.raw = "";
  std::vector<Case> cases = {
      {"401 with JSON", ScriptedReply::json(R"({"error":"nope"})", 401), "Sign in to Corvane again"},
      {"401 without JSON", ScriptedReply::text("denied", 401), "Pulse service unavailable"},
      {"200 without JSON", ScriptedReply::text("hello"), "Pulse service unavailable"},
      {"500 without error", ScriptedReply::json(R"({"message":"x"})", 500), "Pulse service unavailable"},
      {"500 error not a string", ScriptedReply::json(R"({"error":5})", 500), "Pulse service unavailable"},
      {"429 with error", ScriptedReply::json(R"({"error":"Slow down"})", 429), "Slow down"},
      {"a long error", ScriptedReply::json(json{{"error", accented}}.dump(), 400), std::string(160, 'x')},
      {"a multibyte error", ScriptedReply::json(json{{"error", multibyte}}.dump(), 400),
       first_code_points(multibyte, 160)},
      {"body broken after the head", cut, "Pulse response unavailable"},
      {"closed before the head", no_head, "Pulse connection unavailable; try again"},
  };
  for (auto& c : cases) {
    then_reply(c.reply);
    auto r = post();
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error(), c.failure) << c.name;
  }
  // The multibyte cut keeps 160 whole characters: 80 of 3 bytes, 80 of 2.
  EXPECT_EQ(first_code_points(multibyte, 160).size(), 80u * 3 + 80u * 2);
}

TEST_F(LiveExchange, RefusesAnythingButHttps) {
  settings.service.base_url = "http://corvane.test";
  auto r = post();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Pulse connection unavailable; try again");
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(LiveExchange, ARepeatedMemberKeepsItsLaterValueAndCommunityItsOrder) {
  then_reply(ScriptedReply::json(R"({"community":{"z":1,"a":{"k":1,"k":2},"m":3},"country":"FR","country":"DE"})"));
  auto r = post();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->value["country"], "DE");
  EXPECT_EQ(r->ordered["community"].dump(), R"({"z":1,"a":{"k":2},"m":3})");
}

TEST(FirstCodePoints, NeverCutsInsideASequence) {
  EXPECT_EQ(first_code_points("abc", 5), "abc");
  EXPECT_EQ(first_code_points("abc", 2), "ab");
  EXPECT_EQ(first_code_points("a\xF0\x9F\x98\x80" "b", 2), "a\xF0\x9F\x98\x80");
  EXPECT_EQ(first_code_points("\xE2\x82\xAC\xE2\x82\xAC", 1), "\xE2\x82\xAC");
  EXPECT_EQ(first_code_points("", 0), "");
}

TEST(RelayBodies, PollCarriesTheFixedValuesPreferencesBlockedAndAcks) {
  pulse::Preferences p = pulse::default_preferences();
  auto body = poll_body("abc", p, {"b", "a"}, {"id1"});
  EXPECT_EQ(body.dump(),
            R"({"action":"poll","node":"abc","seasonal":true,"communityVersion":1,"countryMode":"ip","preferences":)" +
                pulse::preferences_to_json(p).dump() + R"(,"blocked":["a","b"],"acks":["id1"]})");
  EXPECT_EQ(leave_body("abc").dump(), R"({"action":"leave","node":"abc"})");
  EXPECT_EQ(block_body("abc", "s").dump(), R"({"action":"block","node":"abc","subject":"s"})");
}

}  // namespace
}  // namespace corvane::pulse_relay
