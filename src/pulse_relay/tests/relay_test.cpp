// The relay's activation and its cycles, against the loopback HTTPS fake on
// the fixture's clock: what goes out, what is written, and when it leaves.
#include <gtest/gtest.h>

#include "pulse/memory_store.hpp"
#include "pulse_relay/tests/relay_fixture.hpp"

namespace corvane::pulse_relay {
namespace {

using testing::kPeer;
using testing::kPulseId;
using testing::kSubject;
using testing::kTokenA;
using testing::kTokenB;
using testing::received;
using net::testing_http::ScriptedReply;

std::string hex32(int n) {
  char buf[33];
  std::snprintf(buf, sizeof buf, "%032x", n);
  return buf;
}

class Relay : public ::testing::Test, protected testing::RelayFixture {
 protected:
  void SetUp() override { begin(); }
  // A relay that has polled once, its requests counted from here.
  PulseRelay& polled() {
    PulseRelay& r = running();
    EXPECT_EQ(r.cycle(), Cycle::Continue);
    return r;
  }
  std::string event_types() {
    std::string out;
    for (const auto& e : take_events()) out += std::string(pulse::event_type(e)) + " ";
    return out;
  }
};

TEST_F(Relay, ActivationSendsTheFirstPollAndFillsTheState) {
  then_json({{"subject", kSubject},
             {"events", {received(kPulseId)}},
             {"community", {{"members", 3}}},
             {"availableRecipients", 4}});
  auto started = activate();
  ASSERT_TRUE(started.ok()) << started.error();
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  json first = json::parse(requests[0].body);
  const std::string node = first["node"];
  EXPECT_EQ(node.size(), 32u);
  EXPECT_EQ(node.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(requests[0].body,
            R"({"action":"poll","node":")" + node +
                R"(","seasonal":true,"communityVersion":1,"countryMode":"ip","preferences":)" +
                pulse::preferences_to_json(testing::on_preferences()).dump() + R"(,"blocked":[],"acks":[]})");
  EXPECT_EQ(requests[0].header("Cookie"), "cv_passkey_session=" + session::testing::kTokenA);
  EXPECT_EQ(requests[0].header("X-CV-Desktop"), "1");
  {
    auto f = state->fields.lock();
    EXPECT_TRUE(f->relay.has_value());
    EXPECT_EQ(f->relay_session, pulse_gate::token_digest(session::testing::kTokenA));
    EXPECT_EQ(f->preferences, testing::on_preferences());
    ASSERT_TRUE(f->data.has_value());
    EXPECT_EQ(f->data->data.preferences, testing::on_preferences());
    EXPECT_EQ(f->status, "Online · HTTPS relay");
    // The first reply's events and community are neither shown nor kept.
    EXPECT_TRUE(f->events.empty());
    EXPECT_FALSE(f->community.has_value());
    EXPECT_FALSE(f->available_recipients.has_value());
  }
  // The thread's first poll goes out at once and acknowledges nothing of the first reply.
  EXPECT_EQ(relay().cycle(), Cycle::Continue);
  auto b = bodies();
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[1]["action"], "poll");
  EXPECT_EQ(b[1]["node"], node);
  EXPECT_EQ(b[1]["acks"], json::array());
}

TEST_F(Relay, ActivationFailures) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string failure;
  };
  std::vector<Case> cases = {
      {"63-digit subject", [&] { then_json({{"subject", kSubject.substr(1)}}); }, "Invalid Pulse account"},
      {"subject not hexadecimal", [&] { then_json({{"subject", std::string(64, 'g')}}); }, "Invalid Pulse account"},
      {"reply not an object", [&] { then_json(json::array({kSubject})); }, "Invalid Pulse account"},
      {"poll refused", [&] { then_json({{"error", "Not now"}}, 503); }, "Not now"},
      {"cookie changed", [&] {
         then([this](const json&) {
           shell.set_jar({testing::session_cookie(session::testing::kTokenB)});
           return ScriptedReply::json(json{{"subject", kSubject}}.dump());
         });
       }, "Session changed"},
  };
  for (auto& c : cases) {
    shell.set_jar({testing::session_cookie(session::testing::kTokenA)});
    c.arrange();
    auto r = activate();
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error(), c.failure) << c.name;
    auto f = state->fields.lock();
    EXPECT_FALSE(f->relay.has_value()) << c.name;
    EXPECT_FALSE(f->data.has_value()) << c.name;
    EXPECT_EQ(f->status, "") << c.name;
  }
  EXPECT_EQ(relay_count(), 0u);
}

TEST_F(Relay, ActivationOfAnOldGenerationIsCancelledAndSetsNothing) {
  then([this](const json&) {
    pulse::reset_pulse_state(*state);
    return ScriptedReply::json(json{{"subject", kSubject}}.dump());
  });
  auto r = activate();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Pulse activation cancelled");
  auto f = state->fields.lock();
  EXPECT_FALSE(f->relay.has_value());
  EXPECT_FALSE(f->preferences.has_value());
  EXPECT_EQ(f->status, "Disabled");
  EXPECT_EQ(relay_count(), 0u);
}

TEST_F(Relay, ActivationGivesTheStoreFailure) {
  // A folder where the account's store file would be cannot be read as a store.
  std::filesystem::create_directories(dir.path() / "pulse-memories" / (kSubject + ".dpapi"));
  auto r = activate();
  ASSERT_FALSE(r.ok());
  EXPECT_FALSE(r.error().empty());
  EXPECT_FALSE(state->fields.lock()->relay.has_value());
}

TEST_F(Relay, PollsAreFiveSecondsApartAndIdleCyclesSleep) {
  PulseRelay& r = polled();
  const auto polls = [&] { return std::count(actions().begin(), actions().end(), "poll"); };
  std::size_t before = bodies().size();
  // 24 idle cycles of 200 ms, then the 25th cycle polls (5 s after the last).
  for (int i = 0; i < 24; ++i) EXPECT_EQ(r.cycle(), Cycle::Continue);
  EXPECT_EQ(bodies().size(), before);
  EXPECT_EQ(r.cycle(), Cycle::Continue);
  EXPECT_EQ(bodies().size(), before + 1);
  (void)polls;
}

TEST_F(Relay, UpdatePreferencesPollsInTheSameCycleAndIsStored) {
  PulseRelay& r = polled();
  std::size_t before = bodies().size();
  pulse::Preferences changed = testing::on_preferences();
  changed.share_mood = false;
  changed.mood = pulse::Mood::Peace;
  ASSERT_EQ(state->fields.lock()->relay->try_send(pulse::UpdatePreferences{changed}), pulse::SendOutcome::Sent);
  EXPECT_EQ(r.cycle(), Cycle::Continue);
  auto b = bodies();
  ASSERT_EQ(b.size(), before + 1);
  EXPECT_EQ(b.back()["action"], "poll");
  EXPECT_EQ(b.back()["preferences"], json(pulse::preferences_to_json(changed)));
  auto f = state->fields.lock();
  EXPECT_EQ(f->preferences->mood, pulse::Mood::Peace);
  EXPECT_EQ(f->data->data.preferences, changed);
}

TEST_F(Relay, AcksStayUntilAPollSucceeds) {
  PulseRelay& r = polled();
  // A send whose reply carries a received Pulse: acknowledged by the next poll.
  then_json({{"events", {received(kPulseId)}}});
  ASSERT_EQ(state->fields.lock()->relay->try_send(pulse::SendPulse{}), pulse::SendOutcome::Sent);
  r.cycle();
  EXPECT_EQ(r.acks(), std::vector<std::string>{kPulseId});
  // The next poll fails: the ids go out again with the one after.
  then_json({{"error", "busy"}}, 503);
  for (int i = 0; i < 30 && bodies().back()["action"] != "poll"; ++i) r.cycle();
  for (int i = 0; i < 30 && bodies().size() < 4; ++i) r.cycle();
  auto b = bodies();
  EXPECT_EQ(b[2]["action"], "send");
  EXPECT_EQ(b[3]["action"], "poll");
  EXPECT_EQ(b[3]["acks"], json::array({kPulseId}));
  EXPECT_EQ(status(), "busy");
  EXPECT_EQ(r.acks(), std::vector<std::string>{kPulseId});
  for (int i = 0; i < 30 && bodies().size() < 5; ++i) r.cycle();
  EXPECT_EQ(bodies()[4]["acks"], json::array({kPulseId}));
  EXPECT_TRUE(r.acks().empty());
  EXPECT_EQ(status(), "Online · HTTPS relay");
}

TEST_F(Relay, SixtyFiveEventsSixtyFourHandled) {
  PulseRelay& r = running();
  json events = json::array();
  for (int i = 0; i < 65; ++i) events.push_back(received(hex32(i)));
  then_json({{"events", events}});
  r.cycle();
  EXPECT_EQ(r.acks().size(), 64u);
  EXPECT_EQ(r.acks().back(), hex32(63));
  EXPECT_EQ(take_events().size(), 64u);
  EXPECT_EQ(memories().size(), 64u);
}

TEST_F(Relay, SignInAgainEndsTheRelayAfterLeave) {
  PulseRelay& r = running();
  then_json({{"error", "expired"}}, 401);
  EXPECT_EQ(r.cycle(), Cycle::Stop);
  EXPECT_EQ(actions(), (std::vector<std::string>{"poll", "poll", "leave"}));
  auto f = state->fields.lock();
  EXPECT_EQ(f->status, "Pulse disconnected");
  EXPECT_FALSE(f->relay.has_value());
  EXPECT_FALSE(f->relay_session.has_value());
  EXPECT_FALSE(f->data.has_value());
  EXPECT_FALSE(f->preferences.has_value());
}

TEST_F(Relay, SignInWithoutJsonGoesOn) {
  PulseRelay& r = running();
  then_reply(ScriptedReply::text("no", 401));
  EXPECT_EQ(r.cycle(), Cycle::Continue);
  EXPECT_EQ(status(), "Pulse service unavailable");
  EXPECT_TRUE(state->fields.lock()->relay.has_value());
}

TEST_F(Relay, AFailedGestureIsAnErrorEventAndAFailedPollIsNot) {
  PulseRelay& r = polled();
  then_json({{"error", "NO_ELIGIBLE_PEER_FOUND"}}, 409);
  state->fields.lock()->relay->try_send(pulse::SendPulse{});
  r.cycle();
  auto events = take_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::get<pulse::ErrorEvent>(events[0]).code, "NO_ELIGIBLE_PEER_FOUND");
  EXPECT_EQ(status(), "NO_ELIGIBLE_PEER_FOUND");
}

TEST_F(Relay, MalformedReceivedEventsLeaveNoTrace) {
  PulseRelay& r = running();
  then_json({{"events",
              {received(std::string(31, 'a')), received(std::string(33, 'a')), received(kPulseId, std::string(63, 'e')),
               received(kPulseId, std::string(64, 'x')), {{"type", "Received"}}, {{"type", "searching"}, {"x", 1}}}}});
  r.cycle();
  EXPECT_TRUE(r.acks().empty());
  EXPECT_EQ(event_types(), "searching ");
  EXPECT_TRUE(memories().empty());
  EXPECT_TRUE(sink->shown().empty());
}

TEST_F(Relay, MemoriesOfDeliveredReceivedAndReactions) {
  PulseRelay& r = running();
  const std::string out = hex32(1), in = hex32(2);
  then_json({{"events",
              {{{"type", "delivered"}, {"id", out}, {"mood", "great"}, {"country", "IT"}},
               received(in),
               {{"type", "delivered"}, {"id", out}, {"country", "ES"}},
               {{"type", "reaction"}, {"id", in}, {"reaction", "hug"}},
               {{"type", "reaction"}, {"id", out}, {"reaction", "smile"}}}}});
  r.cycle();
  auto m = memories();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].id, out);
  EXPECT_FALSE(m[0].incoming);
  EXPECT_EQ(m[0].country, "IT");  // the repeated delivery wrote nothing
  EXPECT_EQ(m[0].reaction, pulse::Reaction::Smile);
  EXPECT_EQ(m[0].at, static_cast<std::uint64_t>(clock->now_unix()));
  EXPECT_EQ(m[1].id, in);
  EXPECT_TRUE(m[1].incoming);
  EXPECT_EQ(m[1].mood, pulse::Mood::Good);
  EXPECT_FALSE(m[1].reaction.has_value());  // a reaction to an incoming Pulse changes nothing
  EXPECT_EQ(event_types(), "delivered received delivered reaction reaction ");
  // What is in the state is what the file holds.
  auto f = state->fields.lock();
  auto reread = pulse::load_pulse_memories(dir.path() / "pulse-memories", kSubject, state->protection);
  ASSERT_TRUE(reread.ok()) << reread.error();
  EXPECT_EQ(reread->data, f->data->data);
}

TEST_F(Relay, ARepeatedDeliveryWritesNothing) {
  PulseRelay& r = running();
  then_json({{"events", {{{"type", "delivered"}, {"id", hex32(1)}}}}});
  r.cycle();
  const auto file = dir.path() / "pulse-memories" / (kSubject + ".dpapi");
  const auto written = std::filesystem::last_write_time(file);
  std::filesystem::last_write_time(file, written - std::chrono::hours(1));
  then_json({{"events", {{{"type", "delivered"}, {"id", hex32(1)}}}}});
  state->fields.lock()->relay->try_send(pulse::SendPulse{});
  r.cycle();
  EXPECT_EQ(std::filesystem::last_write_time(file), written - std::chrono::hours(1));
  EXPECT_EQ(memories().size(), 1u);
}

TEST_F(Relay, CountryOfTheReplyReplacesThePreferencesCountryOnlyInTheState) {
  PulseRelay& r = polled();
  for (auto [sent, kept] : std::vector<std::pair<json, std::optional<std::string>>>{
           {"de", std::nullopt}, {"DEU", std::nullopt}, {"DE", "DE"}, {json(nullptr), std::nullopt}}) {
    then_json({{"country", sent}});
    state->fields.lock()->relay->try_send(pulse::SendPulse{});
    r.cycle();
    auto f = state->fields.lock();
    EXPECT_EQ(f->preferences->country, kept) << sent;
    EXPECT_EQ(f->data->data.preferences->country, "FR");
  }
  EXPECT_EQ(r.preferences().country, "FR");
}

TEST_F(Relay, ToastRules) {
  pulse::Preferences quiet = testing::on_preferences();
  quiet.pulse_notifications = false;
  struct Case {
    const char* name;
    bool shown, minimised, pulse_selected;
    pulse::Preferences preferences;
    bool toast;
  };
  std::vector<Case> cases = {
      {"Pulse in view", true, false, true, testing::on_preferences(), false},
      {"another section", true, false, false, testing::on_preferences(), true},
      {"minimised on Pulse", true, true, true, testing::on_preferences(), true},
      {"window hidden", false, false, true, testing::on_preferences(), true},
      {"notifications off", false, false, false, quiet, false},
  };
  int n = 0;
  for (auto& c : cases) {
    pulse::reset_pulse_state(*state);
    state->fields.lock()->last_pulse_toast.reset();
    PulseRelay& r = running(c.preferences);
    shell.window_shown = c.shown;
    shell.minimised = c.minimised;
    state->fields.lock()->pulse_selected = c.pulse_selected;
    const std::size_t before = sink->shown().size();
    then_json({{"events", {received(hex32(++n)), received(hex32(++n))}}});
    r.cycle();
    auto shown = sink->shown();
    ASSERT_EQ(shown.size(), before + (c.toast ? 1 : 0)) << c.name;
    if (c.toast) {
      EXPECT_EQ(shown.back().id, "pulse:" + hex32(n - 1)) << c.name;  // the first of the two
      EXPECT_EQ(shown.back().title, "A little warmth found you");
      EXPECT_EQ(shown.back().body, "You received a Pulse. Open Corvane to see it.");
      EXPECT_EQ(shown.back().category, "pulse");
      EXPECT_EQ(shown.back().delivery, "pending");
      EXPECT_EQ(shown.back().target, json({{"kind", "pulse"}, {"id", hex32(n - 1)}, {"epoch", generation()}}));
    }
    EXPECT_EQ(memories().size(), static_cast<std::size_t>(n)) << c.name;
  }
  EXPECT_EQ(notices->toast_count(), 3u);
}

TEST_F(Relay, OneToastPerMinute) {
  shell.window_shown = false;
  PulseRelay& r = polled();
  auto arrive = [&](int id) {
    then_json({{"events", {received(hex32(id))}}});
    state->fields.lock()->relay->try_send(pulse::SendPulse{});
    r.cycle();
  };
  arrive(1);
  ASSERT_EQ(sink->shown().size(), 1u);
  const SteadyTime first = *state->fields.lock()->last_pulse_toast;
  // The next exchange happens 59 s after the toast, then 60 s after it.
  const auto since = [&] { return std::chrono::duration_cast<std::chrono::milliseconds>(clock->now_steady() - first); };
  clock->advance(std::chrono::seconds(59) - since());
  arrive(2);
  EXPECT_EQ(sink->shown().size(), 1u);
  clock->advance(std::chrono::seconds(60) - since());
  arrive(3);
  EXPECT_EQ(sink->shown().size(), 2u);
  EXPECT_EQ(memories().size(), 3u);
}

TEST_F(Relay, AFailedToastIsDropped) {
  shell.window_shown = false;
  notifications::testing::ToastOutcome refused;
  refused.failure = "no bus";
  sink->script(refused);
  PulseRelay& r = running();
  then_json({{"events", {received(kPulseId)}}});
  EXPECT_EQ(r.cycle(), Cycle::Continue);
  EXPECT_EQ(notices->toast_count(), 0u);
  EXPECT_EQ(status(), "Online · HTTPS relay");
}

TEST_F(Relay, AfterAResetTheOldRelayLeavesAndDisabledStays) {
  PulseRelay& r = polled();
  pulse::reset_pulse_state(*state);
  EXPECT_EQ(r.cycle(), Cycle::Stop);
  EXPECT_EQ(actions().back(), "leave");
  EXPECT_EQ(status(), "Disabled");
}

TEST_F(Relay, CookieGoneEndsAfterLeave) {
  PulseRelay& r = polled();
  shell.set_jar({});
  EXPECT_EQ(r.cycle(), Cycle::Stop);
  EXPECT_EQ(actions().back(), "leave");
  EXPECT_EQ(status(), "Pulse disconnected");
}

TEST_F(Relay, AnotherAccountEndsTheRelay) {
  PulseRelay& r = polled();
  shell.set_jar({testing::session_cookie(session::testing::kTokenB)});
  EXPECT_EQ(r.cycle(), Cycle::Stop);
  EXPECT_EQ(actions().back(), "leave");
}

TEST_F(Relay, MainOnAnotherOriginPausesEverySecondThenGoesOn) {
  PulseRelay& r = polled();
  const std::size_t before = bodies().size();
  shell.views["main"].url = "https://elsewhere.test/";
  const SteadyTime t0 = clock->now_steady();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(r.cycle(), Cycle::Continue);
  EXPECT_EQ(clock->now_steady() - t0, std::chrono::seconds(3));
  EXPECT_EQ(bodies().size(), before);
  shell.views["main"].url = "https://corvane.test/home";
  for (int i = 0; i < 30 && bodies().size() == before; ++i) r.cycle();
  EXPECT_EQ(bodies().size(), before + 1);
  EXPECT_TRUE(state->fields.lock()->relay.has_value());
}

TEST_F(Relay, StopAndAClosedChannelEndIt) {
  PulseRelay& r = polled();
  state->fields.lock()->relay->try_send(pulse::Stop{});
  EXPECT_EQ(r.cycle(), Cycle::Stop);
  EXPECT_EQ(actions().back(), "leave");
  EXPECT_EQ(status(), "Pulse disconnected");

  PulseRelay& second = polled();
  state->fields.lock()->relay.reset();  // the last sender gone
  EXPECT_EQ(second.cycle(), Cycle::Stop);
}

TEST_F(Relay, CommunityAndRecipientsFromEachReply) {
  PulseRelay& r = running();
  then_reply(ScriptedReply::json(R"({"community":{"z":[1,{"b":2,"a":1}],"a":null},"availableRecipients":12})"));
  r.cycle();
  {
    auto f = state->fields.lock();
    EXPECT_EQ(f->community->dump(), R"({"z":[1,{"b":2,"a":1}],"a":null})");
    EXPECT_EQ(f->available_recipients, 12u);
  }
  then_json({{"availableRecipients", -1}});
  state->fields.lock()->relay->try_send(pulse::SendPulse{});
  r.cycle();
  auto f = state->fields.lock();
  EXPECT_FALSE(f->community.has_value());
  EXPECT_FALSE(f->available_recipients.has_value());
}

// Faults mended.

TEST_F(Relay, AMemoryThatCannotBeSavedStaysInTheStatusUntilASaveSucceeds) {
  PulseRelay& r = running();
  break_store();
  then_json({{"events", {received(hex32(1))}}});
  r.cycle();
  const std::string failed = status();
  EXPECT_NE(failed, "Online · HTTPS relay");
  EXPECT_TRUE(memories().empty());
  // An exchange without memories keeps the text; the next save clears it.
  state->fields.lock()->relay->try_send(pulse::SendPulse{});
  r.cycle();
  EXPECT_EQ(status(), failed);
  mend_store();
  then_json({{"events", {received(hex32(2))}}});
  state->fields.lock()->relay->try_send(pulse::SendPulse{});
  r.cycle();
  EXPECT_EQ(status(), "Online · HTTPS relay");
  EXPECT_EQ(memories().size(), 1u);
}

TEST_F(Relay, OnlyWellFormedIdsAndCountriesAreStored) {
  PulseRelay& r = running();
  then_json({{"events",
              {{{"type", "delivered"}, {"id", std::string(40'000, 'a')}},
               {{"type", "delivered"}, {"id", hex32(1)}, {"country", std::string(20'000, 'Z')}},
               received(hex32(2), kPeer, "de"),
               received(hex32(3), kPeer, "DE")}}});
  r.cycle();
  auto m = memories();
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].id, hex32(1));
  EXPECT_FALSE(m[0].country.has_value());
  EXPECT_FALSE(m[1].country.has_value());
  EXPECT_EQ(m[2].country, "DE");
  EXPECT_EQ(event_types(), "delivered delivered received received ");
}

TEST_F(Relay, AnEndingRelayLeavesASecondActivationsFieldsAlone) {
  PulseRelay& first = running();
  PulseRelay& second = running();  // the same generation: its sender replaced the first's
  (void)second;
  EXPECT_EQ(first.cycle(), Cycle::Stop);  // its channel is closed
  auto f = state->fields.lock();
  EXPECT_TRUE(f->relay.has_value());
  EXPECT_TRUE(f->data.has_value());
  EXPECT_EQ(f->status, "Online · HTTPS relay");
}

}  // namespace
}  // namespace corvane::pulse_relay
