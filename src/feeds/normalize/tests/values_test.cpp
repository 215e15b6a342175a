/*
 * Pins down the edges of the shared readers, the event window and the JSON depth count, mostly
 * through tables that pair an input with the expected verdict. Where a reader accepts both a tree
 * node and an nlohmann value, the same case goes through both, with tree_of making the node, so
 * that the two cannot drift apart. The ordering tests tag each record with its input position and
 * compare positions after the sort, which makes stability visible.
 */
#include "feeds/normalize/values.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "feeds/normalize/event_window.hpp"
#include "feeds/normalize/feed.hpp"
#include "fixtures.hpp"

namespace corvane::feeds {
namespace {

using testing::doc;
using testing::kNow;

// The instant that most valid cases below spell in different ways; the others are given as an
// offset from it or as a number of their own.
constexpr std::int64_t k20240510_123456 = 1'715'344'496;

// The seconds are compared just for valid cases, so refused ones carry 0 as a filler.
struct TimeCase {
  json value;
  bool valid;
  std::int64_t seconds;
};

TEST(ParseUtcSeconds, ReadsTheThreeFormsAndRefusesTheRest) {
  // Offsets are subtracted: 14:34:56+02:00 and 10:04:56-02:30 both mean 12:34:56 UTC. Fractions
  // are cut off, not rounded, so .789 changes nothing. The minute form has no seconds and lands 56
  // s earlier. Among the refusals, 01:00:00+02:00 on the first day of 1970 is an hour before the
  // epoch, a dot needs at least one digit after it, and the minute form insists on a capital T.
  const std::vector<TimeCase> cases = {
      {"2024-05-10T12:34:56", true, k20240510_123456},
      {"2024-05-10 12:34:56.789Z", true, k20240510_123456},
      {"2024-05-10t12:34:56z", true, k20240510_123456},
      {"2024-05-10T14:34:56+02:00", true, k20240510_123456},
      {"2024-05-10T10:04:56-02:30", true, k20240510_123456},
      {"2024-05-10T12:34:56.000000001Z", true, k20240510_123456},
      {"2024-05-10T12:34Z", true, k20240510_123456 - 56},
      {"2024-05-10T12:34:60Z", true, k20240510_123456 + 3},  // a leap second counts as :59
      {"2024-02-29T00:00:00Z", true, 1'709'164'800},
      {"1970-01-01T00:00:01Z", true, 1},
      {"2024-05-10 12:34:56", false, 0},   // space separator needs a zone
      {"1970-01-01T00:00:00", false, 0},   // 0 is not after the epoch
      {"1970-01-01T01:00:00+02:00", false, 0},
      {1715344496, false, 0},
      {nullptr, false, 0},
      {"2024-02-30T00:00:00Z", false, 0},
      {"2023-02-29T00:00:00Z", false, 0},
      {"2024-05-10T24:00:00Z", false, 0},
      {"2024-05-10T12:60:00Z", false, 0},
      {"2024-13-10T12:00:00Z", false, 0},
      {"2024-05-10T12:34:56.Z", false, 0},
      {"2024-05-10T12:34:56+0200", false, 0},
      {"2024-05-10T12:34:56+24:00", false, 0},
      {"2024-05-10T12:34:56Z ", false, 0},
      {"2024-05-10T12:34:56.5", false, 0},
      {"2024-05-10T12:34", false, 0},
      {"2024-05-10t12:34Z", false, 0},
      {"24-05-10T12:34:56Z", false, 0},
      {"", false, 0},
  };
  for (const TimeCase& c : cases) {
    // The tree overload supplies the seconds that are compared; the nlohmann overload is checked
    // for its verdict.
    const UtcSeconds t = parse_utc_seconds(tree_of(c.value));
    EXPECT_EQ(parse_utc_seconds(c.value).valid, c.valid) << c.value.dump();
    EXPECT_EQ(t.valid, c.valid) << c.value.dump();
    if (c.valid) {
      EXPECT_EQ(t.seconds, c.seconds) << c.value.dump();
    }
  }
}

TEST(NumberInRange, AcceptsEveryNumberKindWithinInclusiveBounds) {
  struct Case {
    json value;
    bool valid;
  };
  // The literals and the doc() values reach the reader as different number kinds: 9 is a signed
  // integer, doc("5") an unsigned one and doc("5.0") a float. Text and booleans are not numbers,
  // whatever they look like.
  const std::vector<Case> cases = {
      {9, true},       {0, true},          {9.0001, false}, {"5", false}, {doc("5"), true}, {doc("5.0"), true},
      {-0.5, false},   {doc("-1"), false}, {nullptr, false}, {true, false},
      {json(std::numeric_limits<double>::infinity()), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(number_in_range(c.value, 0, 9).valid, c.valid) << c.value.dump();
    EXPECT_EQ(number_in_range(tree_of(c.value).root(), 0, 9).valid, c.valid) << c.value.dump();
  }
  EXPECT_DOUBLE_EQ(number_in_range(doc("5"), 0, 9).value, 5.0);
  // The kind decides as well as the value: 0.0 is whole but stored as a float, so it is refused.
  // The signed 3 passes through the second test, which looks at the sign.
  EXPECT_TRUE(is_non_negative_integer(doc("0")));
  EXPECT_FALSE(is_non_negative_integer(doc("0.0")));
  EXPECT_FALSE(is_non_negative_integer(doc("-3")));
  EXPECT_TRUE(is_non_negative_integer(json(std::int64_t{3})));
}

TEST(SelectRecentRows, KeepsTheWindowInDocumentOrder) {
  const std::uint64_t now = 1'000'000;
  json rows = json::array();
  // With now at 1,000,000 the window is 910,000 to 1,000,120, both ends included. The first and
  // last of these times sit on the edges and the middle two miss by one second, so rows 0 and 3
  // are expected.
  for (std::uint64_t t : {910'000u, 909'999u, 1'000'121u, 1'000'120u}) rows.push_back({{"time_tag", testing::stamp(t)}});
  rows.push_back({{"time_tag", 999'999}});
  rows.push_back("not an object");
  rows.push_back(json::object());
  // The selection holds pointers into this tree, so the tree needs a name and must outlive it.
  // Comparing addresses below shows that rows are referred to, not copied.
  const JsonTree tree = tree_of(rows);
  auto selected = select_recent_rows(tree, now);
  ASSERT_TRUE(selected.ok());
  ASSERT_EQ(selected->size(), 2u);
  EXPECT_EQ((*selected)[0], &tree.root()[0]);
  EXPECT_EQ((*selected)[1], &tree.root()[3]);

  auto empty = select_recent_rows(tree_of(json::array()), now);
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());
  auto object = select_recent_rows(tree_of(json::object()), now);
  ASSERT_FALSE(object.ok());
  EXPECT_EQ(object.error(), "Invalid array schema");
}

// Stores the input position in "i" for order_of to read back after sorting. A null key means the
// record gets no "t" at all.
std::vector<json> records_with_t(const std::vector<json>& keys) {
  std::vector<json> out;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    json r = {{"i", i}};
    if (!keys[i].is_null()) r["t"] = keys[i];
    out.push_back(r);
  }
  return out;
}

std::vector<std::size_t> order_of(const std::vector<json>& records) {
  std::vector<std::size_t> out;
  for (const json& r : records) out.push_back(r["i"].get<std::size_t>());
  return out;
}

// For keys 5, none, 3 the ascending order is none, 3, 5, or positions 1, 2, 0. Descending is 5, 3,
// none: the record without a key moves to the other end.
TEST(StableOrders, AbsentKeysGoFirstAscendingAndLastDescending) {
  auto asc = records_with_t({5, nullptr, 3});
  sort_ascending_by_t(asc);
  EXPECT_EQ(order_of(asc), (std::vector<std::size_t>{1, 2, 0}));

  auto desc = records_with_t({5, nullptr, 3});
  sort_descending_by_t(desc);
  EXPECT_EQ(order_of(desc), (std::vector<std::size_t>{0, 2, 1}));

  // Equal keys keep input order; a negative or fractional "t" counts as absent.
  auto ties = records_with_t({4, doc("-1"), 4, doc("2.5"), 1});
  sort_ascending_by_t(ties);
  EXPECT_EQ(order_of(ties), (std::vector<std::size_t>{1, 3, 4, 0, 2}));
  auto ties_desc = records_with_t({4, doc("-1"), 4, doc("2.5"), 1});
  sort_descending_by_t(ties_desc);
  EXPECT_EQ(order_of(ties_desc), (std::vector<std::size_t>{0, 2, 4, 1, 3}));

  // Here a missing or non-integer key counts as 0 instead of as absent, so records 1 and 2 tie and
  // keep their input order ahead of the keys 1 and 7.
  std::vector<json> updated = {{{"i", 0}, {"updated", 7}}, {{"i", 1}}, {{"i", 2}, {"updated", "x"}}, {{"i", 3}, {"updated", 1}}};
  sort_ascending_by_updated(updated);
  EXPECT_EQ(order_of(updated), (std::vector<std::size_t>{1, 2, 3, 0}));
}

TEST(ParseEventWindow, YieldsPrintableIdsStartedWithinADay) {
  const std::uint64_t now = kNow;
  struct Case {
    json record;
    bool yielded;
  };
  const std::string id160(160, 'a');
  // An id may have 1 to 160 characters and no control characters, which rules out U+0096 but not
  // U+00A0. The start must be an integer from now - 86,400 to now, so a float or a date text is
  // refused. The literals are split after "\x7f" and the like because a hex escape would otherwise
  // swallow the following B as one more digit.
  const std::vector<Case> cases = {
      {{{"id", id160}, {"start", now - 10}}, true},
      {{{"id", std::string(161, 'a')}, {"start", now - 10}}, false},
      {{{"id", ""}, {"start", now - 10}}, false},
      {{{"id", "A\tB"}, {"start", now - 10}}, false},
      {{{"id", "A\x7f" "B"}, {"start", now - 10}}, false},
      {{{"id", "A\xc2\x96" "B"}, {"start", now - 10}}, false},  // U+0096
      {{{"id", "A\xc2\xa0" "B\xe2\x98\x80"}, {"start", now - 10}}, true},  // U+00A0, U+2600
      {{{"id", "A\xff"}, {"start", now - 10}}, false},           // not UTF-8
      {{{"id", "ok"}, {"start", now - 86'400}}, true},
      {{{"id", "ok"}, {"start", now - 86'401}}, false},
      {{{"id", "ok"}, {"start", now + 1}}, false},
      {{{"id", "ok"}, {"start", now}}, true},
      {{{"id", "ok"}, {"start", doc("1715342390.0")}}, false},
      {{{"id", "ok"}, {"start", "2024-05-10T11:00:00Z"}}, false},
      {{{"id", 7}, {"start", now}}, false},
      {json::array({"ok", now}), false},
  };
  // All cases go into one array, so the test also shows that a refused record is skipped and the
  // walk goes on to those after it.
  json records = json::array();
  for (const Case& c : cases) records.push_back(c.record);
  std::vector<std::size_t> expected;
  for (std::size_t i = 0; i < cases.size(); ++i)
    if (cases[i].yielded) expected.push_back(i);

  std::vector<std::uint64_t> starts;
  std::vector<std::string> ids;
  for (const EventStart& e : parse_event_window(records, now)) {
    starts.push_back(e.start);
    ids.emplace_back(e.id);
  }
  // Must stop the test on a mismatch, since the loop below indexes ids and starts by the expected
  // count.
  ASSERT_EQ(ids.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(ids[k], cases[expected[k]].record["id"].get<std::string>());
    EXPECT_EQ(starts[k], cases[expected[k]].record["start"].get<std::uint64_t>());
  }

  // Anything but an array gives an empty range, so a caller can loop without checking the type
  // first.
  int n = 0;
  const json not_array = json::object();
  for ([[maybe_unused]] const EventStart& e : parse_event_window(not_array, now)) ++n;
  EXPECT_EQ(n, 0);
}

TEST(JsonDepth, CountsContainersWithoutRecursing) {
  EXPECT_EQ(json_depth(json(1), 64), 0u);
  // The nesting is object, array, object, array, which makes 4; the empty innermost array counts
  // too, and a scalar adds nothing.
  EXPECT_EQ(json_depth(doc(R"({"a":[1,{"b":[]}]})"), 64), 4u);
  json deep = json::array();
  // Wraps an empty array 200,000 times, deep enough to exhaust the stack of a counter that
  // recursed per level. The move keeps each pass from copying the whole nest built so far. The
  // result is required just to exceed the limit of 64, not to be the true depth.
  for (int i = 0; i < 200'000; ++i) deep = json::array({std::move(deep)});
  EXPECT_GT(json_depth(deep, 64), 64u);
}

}  // namespace
}  // namespace corvane::feeds
