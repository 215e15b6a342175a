/*
 * Checks which catalog events cme_rule turns into notices, in what order and how many per call,
 * and how push_notification_record keeps the store's seen map and history bounded. Each test
 * builds its own Store and passes the time in, so ages are exact to the second. The seen map links
 * one call to the next: an id recorded there, announced or not, gives no notice later.
 */
#include "solar_notifications/cme_rule.hpp"

#include <gtest/gtest.h>

#include "solar_notifications/push_record.hpp"
#include "solar_notifications/tests/notice_checks.hpp"

namespace corvane::solar_notifications {
namespace {

using notifications::Store;
using testing::kT;
using testing::pending;

constexpr std::uint64_t kNow = kT + 100;

json cme(const std::string& id, std::uint64_t start) { return {{"id", id}, {"start", start}}; }

TEST(CmeRule, ThreeNewestNowTheFourthLater) {
  Store store;
  // Four of the eight events qualify: 86,401 s is one second too old, kNow + 1'000 lies ahead, and
  // the empty id and the one with a control character are refused. The list is unsorted, so the
  // order of the result must come from the start times.
  json events = json::array({cme("2025-03-01T01:00:00-CME-001", kNow - 80'000),
                             cme("2025-03-01T05:00:00-CME-001", kNow - 3'600),
                             cme("2025-03-01T03:00:00-CME-001", kNow - 20'000),
                             cme("2025-03-01T04:00:00-CME-001", kNow - 10'000),
                             cme("old", kNow - 86'401), cme("ahead", kNow + 1'000), cme("", kNow - 10),
                             cme("bad\x01id", kNow - 10)});
  auto first = cme_rule(store, events, kNow);
  ASSERT_EQ(first.size(), 3u) << "announced at once, even on the first evaluation";
  EXPECT_EQ(first[0], pending("cme:2025-03-01T05:00:00-CME-001", "cme", "CME detected \u00b7 NASA DONKI",
                              "NASA DONKI catalog \u00b7 2025-03-01T05:00:00-CME-001. Detected 2025-03-01 06:06 UTC. "
                              "Catalog publication can be delayed. This detection alone does not establish an Earth "
                              "impact. Open CV Pulse for available analysis and forecasts.",
                              kNow - 3'600, {{"id", "2025-03-01T05:00:00-CME-001"}, {"kind", "cme"}}));
  EXPECT_EQ(first[1].id, "cme:2025-03-01T04:00:00-CME-001");
  EXPECT_EQ(first[2].id, "cme:2025-03-01T03:00:00-CME-001");
  EXPECT_EQ(store.seen.count("cme:2025-03-01T01:00:00-CME-001"), 0u) << "the fourth is not recorded";

  // The three announced ids are in seen now, so the same list yields just the fourth event, by
  // then 80,600 s old. The event ahead still lies 400 s in the future.
  auto later = cme_rule(store, events, kNow + 600);
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0].id, "cme:2025-03-01T01:00:00-CME-001");
  // Once past 86,400 s it is never announced.
  Store late;
  // The age is 80,000 + 6,401 = 86,401 s, one second past the limit.
  EXPECT_TRUE(cme_rule(late, json::array({cme("x", kNow - 80'000)}), kNow + 6'401).empty());
}

TEST(CmeRule, SwitchedOffRecordsWithoutAnnouncing) {
  Store store;
  store.settings.cme = false;
  json events = json::array({cme("a", kNow - 10), cme("b", kNow - 20), cme("c", kNow - 30), cme("d", kNow - 40)});
  EXPECT_TRUE(cme_rule(store, events, kNow).empty());
  // All four are recorded, so the limit of three per call does not hold back recording while the
  // switch is off.
  EXPECT_EQ(store.seen.size(), 4u);
  store.settings.cme = true;
  EXPECT_TRUE(cme_rule(store, events, kNow).empty()) << "switching on later announces nothing old";
  EXPECT_TRUE(cme_rule(store, json::object(), kNow).empty());
}

TEST(CmeRule, EqualStartsKeepTheirOrder) {
  Store store;
  // b and a share a start and stay in input order, not id order, behind the newer c.
  auto notices = cme_rule(store, json::array({cme("b", kNow - 5), cme("a", kNow - 5), cme("c", kNow - 1)}), kNow);
  ASSERT_EQ(notices.size(), 3u);
  EXPECT_EQ(notices[0].id, "cme:c");
  EXPECT_EQ(notices[1].id, "cme:b");
  EXPECT_EQ(notices[2].id, "cme:a");
}

TEST(PushRecord, SeenIsPrunedAt30DaysAndKnownIdsAreRefused) {
  Store store;
  // An entry exactly 2,592,000 s old goes, one a second younger stays. A time ahead of now must
  // stay too, although a plain unsigned now - t would wrap to a huge age.
  store.seen = {{"old", kNow - 2'592'000}, {"young", kNow - 2'591'999}, {"ahead", kNow + 5}};
  auto n = pending("cme:x", "cme", "t", "b", kNow, {{"kind", "cme"}});
  ASSERT_TRUE(push_notification_record(store, n, kNow));
  EXPECT_EQ(store.seen, (std::map<std::string, std::uint64_t>{{"ahead", kNow + 5}, {"cme:x", kNow}, {"young", kNow - 2'591'999}}));
  EXPECT_FALSE(push_notification_record(store, n, kNow + 1));
  EXPECT_EQ(store.history.size(), 1u);
  // The history keeps the newest 200.
  for (int i = 0; i < 200; ++i) {
    auto more = n;
    more.id = "cme:" + std::to_string(i);
    ASSERT_TRUE(push_notification_record(store, more, kNow));
  }
  // cme:x and the 200 new entries make 201, so the oldest, cme:x, drops off the front.
  EXPECT_EQ(store.history.size(), 200u);
  EXPECT_EQ(store.history.front().id, "cme:0");
  EXPECT_EQ(store.history.back().id, "cme:199");
}

}  // namespace
}  // namespace corvane::solar_notifications
