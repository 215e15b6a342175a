/*
 * Checks how a list of holes enters the shared solar state and when it raises an evaluation.
 * publish_local_holes writes the feed "holesLocal" under the solar lock. Once the lock is released
 * it hands the rows to the evaluator, provided the list changed, access is granted and no error
 * came with it. A repeated list just renews the check time and the error.
 */
#include "coronal_local/publish_holes.hpp"
#include "core/testing/manual_clock.hpp"

#include <gtest/gtest.h>

namespace corvane::coronal_local {
namespace {

// evaluate captures this, so an instance must stay where it was built: a copy would still record
// into the first one.
struct Published {
  ManualClock clock{1'740'812'700};
  feeds::SharedState solar = feeds::make_shared_state({});
  std::vector<std::pair<std::string, json>> evaluated;
  feeds::Evaluator evaluate = [this](const std::string& key, const json& data, bool kp_known, double, std::uint64_t now) {
    EXPECT_FALSE(kp_known);
    EXPECT_EQ(now, static_cast<std::uint64_t>(clock.utc_now_seconds()));
    evaluated.emplace_back(key, data);
  };
  void publish(const json& rows, std::optional<std::string> error = std::nullopt) {
    publish_local_holes(*solar, clock, evaluate, rows, error);
  }
  // Returns a copy made while the lock is held; at throws if nothing has been published yet.
  feeds::Feed entry() { return solar->fields.lock()->feeds.at("holesLocal"); }
};

const json kRows = json::array({{{"id", "CV-CH-1"}, {"t", 1'740'812'000}}});

TEST(PublishLocalHoles, AChangedListWithAccessGoesToTheEvaluator) {
  Published p;
  p.solar->fields.lock()->access_granted = true;
  p.publish(kRows);
  EXPECT_EQ(p.entry().data, kRows);
  EXPECT_EQ(p.entry().fetched, 1'740'812'700u);
  ASSERT_EQ(p.evaluated.size(), 1u);
  EXPECT_EQ(p.evaluated[0], (std::pair<std::string, json>{"holesLocal", kRows}));

  // The same list again only touches "checked", and raises nothing.
  p.clock.advance(std::chrono::seconds(300));
  p.publish(kRows);
  EXPECT_EQ(p.entry().checked, 1'740'813'000u);
  EXPECT_EQ(p.entry().fetched, 1'740'812'700u);
  EXPECT_EQ(p.evaluated.size(), 1u);
}

TEST(PublishLocalHoles, WithoutAccessOrWithAnErrorNothingIsEvaluated) {
  Published p;
  p.publish(kRows);
  EXPECT_EQ(p.entry().data, kRows) << "published all the same";
  p.solar->fields.lock()->access_granted = true;
  // Access is now granted and the list differs from kRows, so the error alone holds the evaluator
  // back.
  p.publish(json::array(), "AIA observation is not current enough for new detection");
  EXPECT_EQ(p.entry().error, "AIA observation is not current enough for new detection");
  EXPECT_TRUE(p.evaluated.empty());
}

TEST(PublishLocalHoles, TheEvaluatorRunsAfterTheSolarLockIsReleased) {
  Published p;
  p.solar->fields.lock()->access_granted = true;
  int calls = 0;
  p.evaluate = [&](const std::string&, const json&, bool, double, std::uint64_t) {
    ++calls;
    EXPECT_TRUE(p.solar->fields.try_lock().has_value()) << "the solar lock is free";
  };
  p.publish(kRows);
  EXPECT_EQ(calls, 1);
}

TEST(PublishLocalHoles, TheSameListAgainSetsOnlyCheckedAndError) {
  Published p;
  p.publish(kRows, "193: HTTP 404");
  const feeds::Feed first = p.entry();
  p.clock.advance(std::chrono::seconds(2));
  p.publish(kRows);
  feeds::Feed second = p.entry();
  EXPECT_EQ(second.checked, first.checked + 2);
  EXPECT_EQ(second.error, std::nullopt);
  // The two fields allowed to differ are set back, so the comparison covers the rest of the feed.
  second.checked = first.checked;
  second.error = first.error;
  EXPECT_EQ(second, first);
}

TEST(PublishLocalHoles, APoisonedSolarLockDropsTheRows) {
  Published p;
  p.solar->fields.lock().poison();
  p.publish(kRows);
  EXPECT_TRUE(p.evaluated.empty());
}

}  // namespace
}  // namespace corvane::coronal_local
