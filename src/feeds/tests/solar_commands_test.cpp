#include "feeds/solar_commands.hpp"

#include <gtest/gtest.h>

#include "commands/testing/test_app.hpp"
#include "core/testing/manual_clock.hpp"
#include "pulse_gate/session_gate.hpp"
#include "feeds/state.hpp"

using namespace corvane;
using namespace corvane::commands;

namespace {

struct ScriptedGate : pulse_gate::SessionGate {
  Result<json> access = json{{"authorized", true}, {"subject", "u"}};
  bool throws = false;
  Result<std::string> read_passkey_session() override { return fail("unused"); }
  Result<pulse_gate::PassedCheck> require_pulse_session(const CallerView&) override { return fail("unused"); }
  Result<pulse_gate::PassedCheck> require_pulse_session_for_pulse_view() override { return fail("unused"); }
  Status resume_pulse_relay(const pulse_gate::PassedCheck&) override { return {}; }
  void clear_pulse_session() override {}
  Result<json> check_pulse_access(const CallerView&) override {
    if (throws) throw std::runtime_error("session worker failed");
    return access;
  }
};

struct Fixture {
  std::shared_ptr<commands::testing::TestApp> app = std::make_shared<commands::testing::TestApp>();
  std::shared_ptr<ScriptedGate> gate = std::make_shared<ScriptedGate>();
  std::shared_ptr<feeds::State> solar = feeds::make_shared_state({});
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1'600'000'000);
  Dispatcher dispatcher;
  Fixture() {
    app->manage<pulse_gate::SessionGate>(gate);
    app->manage(solar);
    feeds::install_solar_commands(dispatcher, clock);
  }
  Answer call(std::shared_ptr<const CallerView> caller, bool active = true) {
    commands::testing::AnswerBox box;
    dispatcher.invoke_dispatch(app, Call{"solar_state", json{{"active", active}}, std::move(caller), box.responder()});
    auto a = box.wait();
    if (!a) return fail("no answer");
    return *a;
  }
};

}  // namespace

TEST(SolarStateCommand, CallerChecks) {
  Fixture f;
  const struct {
    std::shared_ptr<const CallerView> caller;
    const char* sentence;
  } cases[] = {
      {std::make_shared<FixedCaller>("pulse", "corvane://localhost/index.html"), "Window not authorized"},
      {std::make_shared<FixedCaller>("pulse", "corvane://elsewhere/pulse/index.html"), "Window not authorized"},
      {std::make_shared<FixedCaller>("pulse", "https://localhost/pulse/index.html"), "Window not authorized"},
      {std::make_shared<FixedCaller>("pulse", "http://localhost:8080/pulse/index.html"), "Window not authorized"},
      {std::make_shared<FixedCaller>("main", "corvane://localhost/pulse/index.html"), "Window not authorized"},
      {FixedCaller::without_url("pulse"), "Window unavailable"},
  };
  for (const auto& c : cases) {
    auto a = f.call(c.caller);
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.error(), c.sentence);
  }
  EXPECT_EQ(f.solar->fields.lock()->active_until, 0u);
}

TEST(SolarStateCommand, FailedAccessLeavesTheViewInactive) {
  Fixture f;
  f.gate->access = fail("Sign in to Corvane to open CV Pulse.");
  auto a = f.call(std::make_shared<FixedCaller>("pulse", "corvane://localhost/pulse/index.html"));
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), "Sign in to Corvane to open CV Pulse.");
  EXPECT_EQ(f.solar->fields.lock()->active_until, 0u);
}

TEST(SolarStateCommand, ActiveCallOpensTheViewForTwentyFiveSeconds) {
  Fixture f;
  f.solar->fields.lock()->feeds["holesLocal"].data = json::array();
  auto a = f.call(std::make_shared<FixedCaller>("pulse", "corvane://localhost/pulse/index.html?x=1"));
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(f.solar->fields.lock()->active_until, 1'600'000'025u) << "timed on the given clock";
  EXPECT_TRUE((*a)["feeds"].contains("holesLocal"));
  EXPECT_TRUE(f.call(std::make_shared<FixedCaller>("pulse", "corvane://localhost/pulse/x"), false).ok());
  EXPECT_EQ(f.solar->fields.lock()->active_until, 0u);
}

TEST(SolarStateCommand, AccessWorkThatCannotBeJoinedIsAFailedSessionCheck) {
  Fixture f;
  f.gate->throws = true;
  auto a = f.call(std::make_shared<FixedCaller>("pulse", "corvane://localhost/pulse/index.html"));
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), "Session check unavailable");
  EXPECT_EQ(f.solar->fields.lock()->active_until, 0u);
}
