// The evaluator behind the real feed engine: a changed "scales" answer
// raises a notice only on a tick whose Pulse access check passed.
#include <gtest/gtest.h>

#include "notifications/testing/recording_toast_sink.hpp"
#include "pulse_gate/token.hpp"
#include "feeds/feed_engine.hpp"
#include "feeds/normalize/feed.hpp"
#include "pulse/feed_session.hpp"
#include "solar_notifications/evaluator.hpp"
#include "solar_notifications/tests/notice_checks.hpp"
#include "core/testing/manual_clock.hpp"

namespace corvane::solar_notifications {
namespace {

using testing::kT;
using testing::ScratchFolder;

// One flag opens or closes Pulse access: while signed_in is false, both the session read and the
// check for the Pulse view fail.
struct ScriptedGate : pulse_gate::SessionGate {
  bool signed_in = false;
  Result<std::string> read_passkey_session() override {
    if (!signed_in) return fail("Sign in with your Passkey first");
    return std::string(43, 'a');
  }
  // This and check_pulse_access refuse whatever signed_in says, so access here can come only from
  // the Pulse view check.
  Result<pulse_gate::PassedCheck> require_pulse_session(const commands::CallerView&) override { return fail("unused"); }
  Result<pulse_gate::PassedCheck> require_pulse_session_for_pulse_view() override {
    if (!signed_in) return fail("Sign in with your Passkey first");
    // The digest is made from the same 43 characters that read_passkey_session returns, so both
    // answers describe one session.
    return pulse_gate::PassedCheck{json{{"authorized", true}, {"subject", "u"}}, pulse_gate::token_digest(std::string(43, 'a'))};
  }
  Status resume_pulse_relay(const pulse_gate::PassedCheck&) override { return {}; }
  Result<json> check_pulse_access(const commands::CallerView&) override { return fail("unused"); }
  void clear_pulse_session() override {}
};

// Builds the raw answer before normalizing. R and S stay at 0, so two answers differ only in time
// and G level. time is hh:mm:ss on 2025-03-01.
std::string scales_document(const char* time, int g) {
  return std::string(R"({"0":{"DateStamp":"2025-03-01","TimeStamp":")") + time +
         R"(","R":{"Scale":"0","Text":"none"},"S":{"Scale":"0","Text":"none"},"G":{"Scale":")" +
         std::to_string(g) + R"(","Text":"x"}}})";
}

// engine is declared last and so destroyed first, while the clock and gate it points to still
// exist. The fetch callback captures this, so a harness must stay where it was built.
struct FeedHarness {
  ScratchFolder folder;
  ManualClock clock{static_cast<std::int64_t>(kT + 100)};
  ScriptedGate gate;
  feeds::SharedState solar;
  std::shared_ptr<notifications::State> notices =
      std::make_shared<notifications::State>(folder.store_file(), notifications::Store{});
  std::shared_ptr<notifications::testing::RecordingToastSink> sink =
      std::make_shared<notifications::testing::RecordingToastSink>(notices.get());
  std::string body;
  std::unique_ptr<feeds::FeedEngine> engine;

  FeedHarness() {
    // Every feed but "scales" is fresh, so each tick fetches "scales" when due.
    feeds::FeedMap feeds;
    // The clock starts at kT + 100 and two fetches take it to kT + 900, far short of kT +
    // 1'000'000.
    for (const FeedRow& row : FeedSettings{}.table()) feeds[row.key].next = row.key == "scales" ? 0 : kT + 1'000'000;
    solar = feeds::make_shared_state(std::move(feeds));
    feeds::FeedEngineParts p;
    p.clock = &clock;
    p.solar = solar;
    p.session = pulse::feed_session_of(std::make_shared<pulse::State>(), p.settings);
    p.gate = &gate;
    // The body is read at call time, so fetch_scales can change the answer between two cycles of
    // the same engine.
    p.fetch = [this](const std::string&, const std::map<std::string, std::string>&) {
      feeds::FetchAnswer a;
      a.answered = true;
      a.status = 200;
      a.body = body;
      return a;
    };
    p.normalize = [](const std::string& key, const JsonNode& doc, std::uint64_t now) {
      return feeds::normalize_feed(key, doc, now);
    };
    p.evaluate = bind_solar_evaluator(notices, sink);
    p.cache_file = folder.path / "solar-cache-v2.json";
    p.random64 = [] { return std::uint64_t{0}; };
    p.report = [](const std::string&) {};
    engine = std::make_unique<feeds::FeedEngine>(std::move(p));
  }

  // One fetch of "scales" with this answer, then the clock past its refresh.
  void fetch_scales(std::string answer) {
    body = std::move(answer);
    // Without this comparison a cycle that skipped scales would look like one that raised no
    // notice. A failed ASSERT leaves only this helper, not the calling test.
    const std::uint64_t fetched_before = solar->fields.lock()->feeds.at("scales").fetched;
    ASSERT_EQ(engine->cycle(), Cycle::Continue);
    ASSERT_NE(solar->fields.lock()->feeds.at("scales").fetched, fetched_before) << "scales was fetched";
    // The step makes scales due again and gives the next fetch a different fetched time.
    clock.advance(std::chrono::seconds(400));
  }
};

TEST(FeedEngineNotices, AChangedScalesAnswerWithAccessRaisesOneNotice) {
  FeedHarness h;
  h.gate.signed_in = true;
  h.fetch_scales(scales_document("07:05:00", 1));
  EXPECT_TRUE(h.sink->shown().empty()) << "the first answer only initialises";
  h.fetch_scales(scales_document("07:10:00", 3));
  ASSERT_EQ(h.sink->shown().size(), 1u);
  // The id holds the observation time, kT + 300 = 1740813000, and the new level. The rise from 1
  // to 3 gives one notice, not one per level.
  EXPECT_EQ(h.sink->shown()[0].id, "storm:1740813000:3");
  EXPECT_EQ(h.notices->store().lock()->history.size(), 1u);
}

TEST(FeedEngineNotices, WithoutAccessNoNotice) {
  FeedHarness h;
  {
    // The gate is open for a visible space view, but the session check fails.
    auto s = h.solar->fields.lock();
    s->pulse_visible = true;
    s->active_until = kT + 1'000'000;
  }
  h.fetch_scales(scales_document("07:05:00", 1));
  h.fetch_scales(scales_document("07:10:00", 3));
  EXPECT_TRUE(h.sink->shown().empty());
  // Even a first answer would leave a baseline behind once evaluated, so an empty store shows that
  // neither answer was recorded.
  EXPECT_EQ(*h.notices->store().lock(), notifications::Store{});
}

}  // namespace
}  // namespace corvane::solar_notifications
