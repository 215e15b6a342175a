#include "core/clock.hpp"

#include <gtest/gtest.h>

#include "core/testing/manual_clock.hpp"

using namespace corvane;

TEST(Clock, TicksBefore1970GiveZero) {
  EXPECT_EQ(unix_from_epoch_ticks(0), 0);
  EXPECT_EQ(unix_from_epoch_ticks(116'444'735'999'999'999), 0);
  EXPECT_EQ(unix_from_epoch_ticks(116'444'736'000'000'000), 0);
  EXPECT_EQ(unix_from_epoch_ticks(116'444'736'019'999'999), 1);
}

TEST(Clock, CalendarForm) {
  EXPECT_EQ(unix_from_civil(1970, 1, 1, 0), 0);
  EXPECT_EQ(unix_from_civil(1969, 12, 31, 86'399), 0);  // before 1970 clamps
  EXPECT_EQ(unix_from_civil(2000, 3, 1, 0), 951'868'800);
  EXPECT_EQ(unix_from_civil(2024, 2, 29, 3661), 1'709'164'800 + 3661);
  EXPECT_EQ(unix_from_civil(2100, 3, 1, 0), 4'107'542'400);
}

TEST(Clock, BothReadingsAgree) {
  SystemClock c;
  auto a = c.now_unix();
  auto b = c.utc_now_seconds();
  EXPECT_LE(b - a, 1);
  EXPECT_GT(a, 1'700'000'000);
}

TEST(Clock, ManualClockMovesOnlyWhenTold) {
  ManualClock c(100);
  auto s0 = c.now_steady();
  c.sleep_for(std::chrono::milliseconds(2500));
  EXPECT_EQ(c.now_unix(), 102);
  EXPECT_EQ(c.now_steady() - s0, std::chrono::milliseconds(2500));
}
