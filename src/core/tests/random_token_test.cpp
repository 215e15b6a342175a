#include "core/random_token.hpp"

#include <gtest/gtest.h>

#include <set>

TEST(RandomToken, SixtyFourLowerHexDigitsAndDistinct) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    auto t = corvane::random_hex_token();
    ASSERT_EQ(t.size(), 64u);
    EXPECT_EQ(t.find_first_not_of("0123456789abcdef"), std::string::npos) << t;
    seen.insert(t);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(RandomToken, HexHighNibbleFirst) {
  const unsigned char b[] = {0x00, 0x0f, 0xa5, 0xff};
  EXPECT_EQ(corvane::to_hex(b, 4), "000fa5ff");
}
