// The passkey session gate against a loopback HTTPS fake of the service.
#include <gtest/gtest.h>

#include <thread>

#include "commands/call.hpp"
#include "session/tests/gate_fixture.hpp"
#include "session/visibility.hpp"

namespace corvane::session {
namespace {

using testing::GateFixture;
using testing::kTokenA;
using testing::kTokenB;
using testing::session_cookie;
using net::testing_http::RecordedRequest;
using net::testing_http::ScriptedReply;

const json kAccess = {{"authorized", true}, {"subject", "member-1"}, {"plan", {{"tier", 2}}}};

class Gate : public ::testing::Test, protected GateFixture {
 protected:
  void SetUp() override {}
  Result<pulse_gate::PassedCheck> check() {
    if (!gate) start();
    commands::FixedCaller caller("pulse", testing::kPulseUrl);
    return gate->require_pulse_session(caller);
  }
  void wait_for_activations(std::size_t n) {
    for (int i = 0; i < 500 && activation_count() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
};

TEST_F(Gate, PassedCheckKeepsTheReplyAndRecordsTheSentToken) {
  server.on("/api/pulse/access", ScriptedReply::json(kAccess.dump()));
  {
    auto f = state->fields.lock();
    f->feed_check_attempt = clock->now_steady();
  }
  auto passed = check();
  ASSERT_TRUE(passed.ok()) << passed.error();
  EXPECT_EQ(passed->access, kAccess);
  EXPECT_EQ(passed->digest, pulse_gate::token_digest(kTokenA));

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/api/pulse/access");
  EXPECT_EQ(requests[0].header("Cookie").value_or(""), "cv_passkey_session=" + kTokenA);
  EXPECT_EQ(requests[0].header("Cache-Control").value_or(""), "no-cache");
  EXPECT_EQ(shell.cookie_queries.front(), "main https://corvane.test/");

  auto f = state->fields.lock();
  EXPECT_TRUE(f->session_checked_for(pulse_gate::token_digest(kTokenA)));
  EXPECT_EQ(f->session_checked_at, clock->now_steady());
  EXPECT_FALSE(f->feed_check_attempt.has_value());
}

struct Row {
  const char* name;
  ScriptedReply reply;
  std::string sentence;  // empty: passes
  bool clears;
};

ScriptedReply with_status(int status, std::string body = "") {
  ScriptedReply r = ScriptedReply::json(std::move(body), status);
  return r;
}
// A JSON object of exactly n bytes.
std::string object_of(std::size_t n) {
  std::string head = R"({"authorized":true,"subject":"s","pad":")";
  return head + std::string(n - head.size() - 2, 'x') + "\"}";
}

TEST_F(Gate, CheckTable) {
  ScriptedReply redirect = with_status(302);
  redirect.headers = {{"Location", "https://corvane.test/elsewhere"}};
  ScriptedReply closed = ScriptedReply::json(kAccess.dump());
  closed.close_after = 10;
  const std::vector<Row> rows = {
      {"200 with other keys", ScriptedReply::json(kAccess.dump()), "", false},
      {"204 empty", with_status(204), "Invalid session response", false},
      {"302 not followed", redirect, "Session check unavailable", false},
      {"500", with_status(500, R"({"authorized":true,"subject":"s"})"), "Session check unavailable", false},
      {"401", with_status(401), "Sign in to Corvane to open CV Pulse.", true},
      {"403", with_status(403, R"({"authorized":true,"subject":"s"})"), "Sign in to Corvane to open CV Pulse.", true},
      {"2,048 bytes", ScriptedReply::json(object_of(2048)), "", false},
      {"2,049 bytes", ScriptedReply::json(object_of(2049)), "Invalid session response", false},
      {"not JSON", ScriptedReply::text("authorized"), "Invalid session response", false},
      {"authorized as text", ScriptedReply::json(R"({"authorized":"true","subject":"s"})"),
       "Sign in to Corvane to open CV Pulse.", true},
      {"numeric subject", ScriptedReply::json(R"({"authorized":true,"subject":7})"),
       "Sign in to Corvane to open CV Pulse.", true},
      {"not an object", ScriptedReply::json(R"([true,"s"])"), "Sign in to Corvane to open CV Pulse.", true},
      {"closed inside the body", closed, "Session response unavailable", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    server.on("/api/pulse/access", row.reply);
    const std::uint64_t before = generation();
    shell.scripts.clear();
    solar->fields.lock()->pulse_visible = true;
    state->fields.lock()->session_checked_at.reset();
    auto passed = check();
    if (row.sentence.empty()) {
      ASSERT_TRUE(passed.ok()) << passed.error();
      EXPECT_TRUE(state->fields.lock()->session_checked_at.has_value());
      continue;
    }
    ASSERT_FALSE(passed.ok());
    EXPECT_EQ(passed.error(), row.sentence);
    EXPECT_FALSE(state->fields.lock()->session_checked_at.has_value()) << "nothing recorded";
    EXPECT_EQ(generation(), before + (row.clears ? 1 : 0));
    EXPECT_EQ(told_cleared(), row.clears);
    EXPECT_EQ(pulse_visible(), !row.clears);
  }
  EXPECT_EQ(server.requests().size(), rows.size()) << "the redirect is not followed";
}

TEST_F(Gate, StallsEndWithTheirOwnSentence) {
  settings.pulse.access_timeout = std::chrono::milliseconds(300);
  ScriptedReply before_head = ScriptedReply::json(kAccess.dump());
  before_head.delay = std::chrono::milliseconds(2000);
  server.on("/api/pulse/access", before_head);
  auto passed = check();
  ASSERT_FALSE(passed.ok());
  EXPECT_EQ(passed.error(), "Session check unavailable");

  // The headers must arrive inside the limit even on a loaded machine, so this
  // half gets a longer one: only the body stalls.
  settings.pulse.access_timeout = std::chrono::milliseconds(3000);
  start();
  ScriptedReply in_body = ScriptedReply::json(kAccess.dump());
  in_body.stall_after_headers = true;
  server.on("/api/pulse/access", in_body);
  passed = check();
  ASSERT_FALSE(passed.ok());
  EXPECT_EQ(passed.error(), "Session response unavailable");
  EXPECT_EQ(generation(), 0u);
}

TEST_F(Gate, CookieSwitchedWhileTheServiceAnswersIsASessionChange) {
  server.on("/api/pulse/access", [this](const RecordedRequest&) {
    shell.set_jar({session_cookie(kTokenB)});
    return ScriptedReply::json(kAccess.dump());
  });
  auto passed = check();
  ASSERT_FALSE(passed.ok());
  EXPECT_EQ(passed.error(), "Session changed");
  EXPECT_EQ(generation(), 1u);
  EXPECT_TRUE(told_cleared());
  EXPECT_FALSE(state->fields.lock()->session_checked_at.has_value());
}

TEST_F(Gate, RecordsTheDigestOfTheTokenTheServiceSaw) {
  server.on("/api/pulse/access", ScriptedReply::json(kAccess.dump()));
  // The cookie moves on right after the second read of the check.
  shell.next_jars = {{session_cookie(kTokenA)}, {session_cookie(kTokenA)}, {session_cookie(kTokenB)}};
  auto passed = check();
  ASSERT_TRUE(passed.ok()) << passed.error();
  auto f = state->fields.lock();
  EXPECT_TRUE(f->session_checked_for(pulse_gate::token_digest(kTokenA)));
  EXPECT_FALSE(f->session_checked_for(pulse_gate::token_digest(kTokenB))) << "a token the service never saw is not verified";
}

TEST_F(Gate, HttpServiceIsNeverAsked) {
  settings.service.base_url = "http://corvane.test";
  shell.views["main"].url = "http://corvane.test/";
  server.on("/api/pulse/access", ScriptedReply::json(kAccess.dump()));
  auto passed = check();
  EXPECT_FALSE(passed.ok());
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(Gate, CallerMustBeThePulsePage) {
  start();
  server.on("/api/pulse/access", ScriptedReply::json(kAccess.dump()));
  commands::FixedCaller mining("mining", "corvane://localhost/pulse/index.html");
  commands::FixedCaller outside("pulse", "corvane://localhost/mining/index.html");
  EXPECT_EQ(gate->require_pulse_session(mining).error(), "Window not authorized");
  EXPECT_EQ(gate->require_pulse_session(outside).error(), "Window not authorized");
  EXPECT_EQ(gate->require_pulse_session(*commands::FixedCaller::without_url("pulse")).error(), "Window unavailable");
  EXPECT_EQ(server.request_count(), 0u);
  EXPECT_TRUE(shell.cookie_queries.empty());
}

TEST_F(Gate, CookieTable) {
  start();
  const std::string dot = std::string(42, 'a') + ".";
  const std::string eq = std::string(42, 'a') + "=";
  shell.jar = {session_cookie(std::string(42, 'a')), session_cookie(std::string(44, 'a')), session_cookie(dot),
               session_cookie(eq),
               shell::Cookie{"other", kTokenB, "corvane.test", "/", false, true}, session_cookie(kTokenA),
               session_cookie(kTokenB)};
  EXPECT_EQ(*gate->read_passkey_session(), kTokenA);

  shell.jar = {session_cookie(std::string(42, 'a')), shell::Cookie{"other", kTokenB, "", "/", false, true}};
  EXPECT_EQ(gate->read_passkey_session().error(), "Sign in with your Passkey first");
  shell.jar = {};
  EXPECT_EQ(gate->read_passkey_session().error(), "Sign in with your Passkey first");

  shell.jar = {session_cookie(kTokenA)};
  shell.fail_cookies = true;
  EXPECT_EQ(gate->read_passkey_session().error(), "Session unavailable");
  shell.fail_cookies = false;

  shell.views["main"].url = "https://elsewhere.test/";
  EXPECT_EQ(gate->read_passkey_session().error(), "This window cannot perform that action");
  shell.views["main"].url = "https://corvane.test/";

  shell.views.erase("main");
  EXPECT_EQ(gate->read_passkey_session().error(), "Sign in with your Passkey first");
}

TEST_F(Gate, CookieFailuresClearOnlyWhenTheSessionIsGone) {
  server.on("/api/pulse/access", ScriptedReply::json(kAccess.dump()));
  start();
  shell.views["main"].url = "https://elsewhere.test/";
  EXPECT_EQ(check().error(), "This window cannot perform that action");
  shell.views["main"].url = "https://corvane.test/";
  shell.fail_cookies = true;
  EXPECT_EQ(check().error(), "Session unavailable");
  shell.fail_cookies = false;
  EXPECT_EQ(generation(), 0u);
  EXPECT_FALSE(told_cleared());

  shell.jar = {session_cookie(std::string(44, 'a'))};
  EXPECT_EQ(check().error(), "Sign in with your Passkey first");
  EXPECT_EQ(generation(), 1u);
  EXPECT_TRUE(told_cleared());

  shell.scripts.clear();
  shell.views.erase("main");
  EXPECT_EQ(check().error(), "Sign in with your Passkey first");
  EXPECT_EQ(generation(), 2u);
  EXPECT_EQ(server.request_count(), 0u);
}

TEST(SessionError, Texts) {
  for (const char* yes : {"Sign in with your Passkey first", "Sign in to Corvane to open CV Pulse.", "Sign in",
                          "Passkey session changed", "Session changed"})
    EXPECT_TRUE(is_session_error(yes)) << yes;
  for (const char* no : {"", "sign in", "Session changed.", "Session check unavailable", " Sign in",
                         "Please sign in again.", "Pulse unavailable"})
    EXPECT_FALSE(is_session_error(no)) << no;
}

// resume_pulse_relay

class Resume : public Gate {
 protected:
  void SetUp() override { start(); }
  pulse_gate::PassedCheck passed_for(const std::string& token) { return pulse_gate::PassedCheck{kAccess, pulse_gate::token_digest(token)}; }
};

TEST_F(Resume, WithoutStoredPreferencesStartsWithEveryFlagOn) {
  ASSERT_TRUE(gate->resume_pulse_relay(passed_for(kTokenA)).ok());
  wait_for_activations(1);
  ASSERT_EQ(activation_count(), 1u);
  const ActivationStart& s = activations[0];
  EXPECT_EQ(s.token, kTokenA);
  EXPECT_EQ(s.digest, pulse_gate::token_digest(kTokenA));
  EXPECT_EQ(s.generation, 0u);
  EXPECT_EQ(s.preferences, pulse::default_preferences());
  EXPECT_TRUE(s.preferences.enabled && s.preferences.receive && s.preferences.share_mood);
  ASSERT_EQ(store_opened_for.size(), 1u);
  EXPECT_EQ(store_opened_for[0], kAccess);
  auto f = state->fields.lock();
  EXPECT_TRUE(f->activating);
  EXPECT_EQ(f->preferences, pulse::default_preferences());
}

TEST_F(Resume, RunningRelayOrActivationDoesNothing) {
  state->fields.lock()->activating = true;
  EXPECT_TRUE(gate->resume_pulse_relay(passed_for(kTokenA)).ok());
  state->fields.lock()->activating = false;
  auto [tx, rx] = pulse::RelayChannel::make(1);
  state->fields.lock()->relay = tx;
  EXPECT_TRUE(gate->resume_pulse_relay(passed_for(kTokenA)).ok());
  EXPECT_TRUE(store_opened_for.empty());
  EXPECT_FALSE(state->fields.lock()->preferences.has_value());
  EXPECT_EQ(activation_count(), 0u);
}

TEST_F(Resume, DisabledPreferencesAreStoredAndDoNotReconnect) {
  pulse::Preferences off = pulse::default_preferences();
  off.enabled = false;
  stored = std::optional<pulse::Preferences>(off);
  EXPECT_TRUE(gate->resume_pulse_relay(passed_for(kTokenA)).ok());
  auto f = state->fields.lock();
  EXPECT_FALSE(f->activating);
  EXPECT_EQ(f->preferences, off);
  EXPECT_EQ(activation_count(), 0u);
}

TEST_F(Resume, MoodIsKeptOnlyWhileItsEndIsAhead) {
  pulse::Preferences p = pulse::default_preferences();
  p.mood = pulse::Mood{};
  for (std::int64_t offset : {0, -5, 1}) {
    SCOPED_TRACE(offset);
    p.mood_until = static_cast<std::uint64_t>(clock->now_unix() + offset);
    stored = std::optional<pulse::Preferences>(p);
    state->fields.lock()->activating = false;
    ASSERT_TRUE(gate->resume_pulse_relay(passed_for(kTokenA)).ok());
    auto kept = state->fields.lock()->preferences;
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->mood.has_value(), offset > 0);
    EXPECT_EQ(kept->mood_until, offset > 0 ? p.mood_until : 0u);
  }
}

TEST_F(Resume, StoreFailureIsTheResultAndEndsTheAttempt) {
  stored = fail("The system could not unlock Pulse memories");
  auto r = gate->resume_pulse_relay(passed_for(kTokenA));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "The system could not unlock Pulse memories");
  EXPECT_FALSE(state->fields.lock()->activating);
  EXPECT_EQ(generation(), 0u);
}

TEST_F(Resume, AccountSwitchedSinceTheCheckStartsNothing) {
  shell.jar = {session_cookie(kTokenB)};
  auto r = gate->resume_pulse_relay(passed_for(kTokenA));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Session changed");
  EXPECT_EQ(activation_count(), 0u);
  EXPECT_FALSE(state->fields.lock()->preferences.has_value()) << "A's preferences are not kept for B";
  EXPECT_FALSE(state->fields.lock()->activating);
  EXPECT_TRUE(told_cleared());
}

TEST_F(Resume, ResetMeanwhileLeavesEverything) {
  gate.reset();
  GateServices services;
  services.clock = clock;
  services.stored_preferences = [this](const json&) -> Result<std::optional<pulse::Preferences>> {
    reset_pulse_state(*state);  // the session ended while the store was read
    return std::optional<pulse::Preferences>{};
  };
  services.start_activation = [this](ActivationStart s) {
    std::lock_guard lock(activation_mutex);
    activations.push_back(s);
  };
  gate = std::make_shared<PasskeyGate>(*app, std::move(services));
  EXPECT_TRUE(gate->resume_pulse_relay(passed_for(kTokenA)).ok());
  EXPECT_FALSE(state->fields.lock()->preferences.has_value());
  EXPECT_FALSE(state->fields.lock()->activating);
  EXPECT_EQ(activation_count(), 0u);
}

TEST_F(Resume, PoisonedLockIsPulseUnavailable) {
  state->fields.lock().poison();
  EXPECT_EQ(gate->resume_pulse_relay(passed_for(kTokenA)).error(), "Pulse unavailable");
}

TEST_F(Resume, PlaceholderActivationEndsItself) {
  auto placeholder = activation_placeholder(state);
  state->fields.lock()->activating = true;
  placeholder(ActivationStart{kTokenA, pulse_gate::token_digest(kTokenA), 5, pulse::default_preferences()});
  EXPECT_TRUE(state->fields.lock()->activating) << "another generation's activation";
  placeholder(ActivationStart{kTokenA, pulse_gate::token_digest(kTokenA), 0, pulse::default_preferences()});
  EXPECT_FALSE(state->fields.lock()->activating);
}

TEST_F(Gate, CheckPulseAccessResumesTheRelayAfterASuccess) {
  server.on("/api/pulse/access", ScriptedReply::json(kAccess.dump()));
  start();
  commands::FixedCaller caller("pulse", testing::kPulseUrl);
  auto access = gate->check_pulse_access(caller);
  ASSERT_TRUE(access.ok()) << access.error();
  EXPECT_EQ(*access, kAccess);
  wait_for_activations(1);
  EXPECT_EQ(activation_count(), 1u);

  stored = fail("The system could not unlock Pulse memories");
  state->fields.lock()->activating = false;
  access = gate->check_pulse_access(caller);
  ASSERT_FALSE(access.ok());
  EXPECT_EQ(access.error(), "The system could not unlock Pulse memories");
}

// Visibility

TEST_F(Gate, PublishTable) {
  start();
  struct V {
    shell::PulseSelect select;
    bool shown;
    bool visible;
  };
  using S = shell::PulseSelect;
  // Keep before any selection is not visible; keep afterwards uses the last one.
  const std::vector<V> rows = {{S::Keep, true, false},  {S::Select, true, true},   {S::Keep, false, false},
                               {S::Keep, true, true},   {S::Select, false, false}, {S::Deselect, true, false},
                               {S::Keep, true, false},  {S::Select, true, true}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    shell.scripts.clear();
    solar->fields.lock()->active_until = 99;
    publish_pulse_visibility(*app, rows[i].select, rows[i].shown);
    EXPECT_EQ(pulse_visible(), rows[i].visible);
    EXPECT_EQ(solar->fields.lock()->active_until, rows[i].visible ? 99u : 0u);
    ASSERT_EQ(shell.scripts.size(), 1u);
    EXPECT_EQ(shell.scripts[0],
              rows[i].visible
                  ? "pulse: window.cvPulseVisible=true;window.dispatchEvent(new CustomEvent('cv-pulse-visible',{detail:true}))"
                  : "pulse: window.cvPulseVisible=false;window.dispatchEvent(new CustomEvent('cv-pulse-visible',{detail:false}))");
  }
  state->fields.lock().poison();
  publish_pulse_visibility(*app, S::Select, true);
  EXPECT_FALSE(pulse_visible()) << "a poisoned Pulse lock counts as not visible";
}

TEST_F(Gate, CheckWhileMinimisedCountsAsNotVisible) {
  server.on("/api/pulse/access", ScriptedReply::json(kAccess.dump()));
  start();
  publish_pulse_visibility(*app, shell::PulseSelect::Select, true);
  ASSERT_TRUE(pulse_visible());
  solar->fields.lock()->active_until = 1234;
  shell.minimised = true;
  ASSERT_TRUE(check().ok());
  EXPECT_FALSE(pulse_visible());
  EXPECT_EQ(solar->fields.lock()->active_until, 0u);

  shell.minimised = false;
  ASSERT_TRUE(check().ok());
  EXPECT_TRUE(pulse_visible());
  shell.fail_visible_query = true;
  ASSERT_TRUE(check().ok());
  EXPECT_FALSE(pulse_visible());
}

}  // namespace
}  // namespace corvane::session
