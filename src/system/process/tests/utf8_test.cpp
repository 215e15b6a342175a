/*
 * Runs a table of byte strings through is_valid_utf8, with both accepted and refused sequences.
 */
#include "system/process/utf8.hpp"

#include <gtest/gtest.h>

namespace corvane::process {
namespace {

TEST(Utf8, AcceptsWellFormedAndRefusesMalformedText) {
  struct Case {
    std::string text;
    bool valid;
  };
  // The third path mixes characters of two, three and four bytes. The last text is split into two
  // literals because "\x80b" would be read as one longer hex escape.
  const Case cases[] = {
      {"", true},
      {"/home/user/.local/share/corvane/rigel", true},
      {"/home/Ünïcødé/€/𝄞", true},
      {"\xff", false},
      {"\xc0\xaf", false},           // overlong '/'
      {"\xe0\x80\xaf", false},       // overlong '/'
      {"\xed\xa0\x80", false},       // surrogate
      {"\xf4\x90\x80\x80", false},   // above U+10FFFF
      {"\xe2\x82", false},           // cut short
      {"a\x80" "b", false},          // stray continuation byte
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace corvane::process
