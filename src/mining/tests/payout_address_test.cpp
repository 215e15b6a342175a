/*
 * Runs is_payout_address over a table of whole texts, each expected to pass or fail as a unit.
 */
#include "mining/payout_address.hpp"

#include <gtest/gtest.h>

namespace corvane::mining {
namespace {

TEST(PayoutAddressTest, Table) {
  const std::string tail37 = "aBcDeF0123456789abcdefABCDEF012345678";  // 37 hex digits of both cases
  ASSERT_EQ(tail37.size(), 37u);
  struct Case {
    std::string text;
    bool ok;
  };
  // Five leading characters plus 37 make 42. After 0x00 the digit 7 passes and 8 fails, so those
  // rows mark the upper bound.
  const Case cases[] = {
      {"0x007" + tail37, true},
      {"0x000" + tail37, true},
      {"0x008" + tail37, false},
      {"0x00a" + tail37, false},
      {"0x017" + tail37, false},
      {"0X007" + tail37, false},
      {"0x007" + tail37.substr(1), false},  // 41
      {"0x007" + tail37 + "0", false},      // 43
      {"0x007" + tail37.substr(1) + "g", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_payout_address(c.text), c.ok) << c.text;
}

}  // namespace
}  // namespace corvane::mining
