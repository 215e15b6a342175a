#include "core/printable_text.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(PrintableText, EscapesWhatATerminalWouldCutOrObeyAndKeepsTheRest) {
  struct Case {
    const char* what;
    std::string text, shown;
  } cases[] = {
      {"plain text", "https://corvane.test/a?b=c", "https://corvane.test/a?b=c"},
      {"a NUL", std::string("https://a\0.evil", 15), "https://a\\x00.evil"},
      {"line breaks and tabs", "a\nb\r\tc", "a\\nb\\r\\tc"},
      {"escape and delete", "\x1b[2J\x7f", "\\x1B[2J\\x7F"},
      {"the backslash itself", "a\\x00", "a\\\\x00"},
      {"UTF-8 kept", "caf\xC3\xA9 \xF0\x9F\x9A\x80", "caf\xC3\xA9 \xF0\x9F\x9A\x80"},
      {"a C1 control", "a\xC2\x85z", "a\\u0085z"},
      {"a stray byte", "a\xFFz", "a\\xFFz"},
      {"an overlong form", "\xC0\xAF", "\\xC0\\xAF"},
      {"a surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"a sequence cut short", "a\xE2\x82", "a\\xE2\\x82"},
  };
  for (const auto& c : cases) EXPECT_EQ(printable_text(c.text), c.shown) << c.what;
}

TEST(PrintableText, AnExcerptCutsBetweenShownCharacters) {
  struct Case {
    const char* what;
    std::string text, shown;
  } cases[] = {
      {"short enough", "abcde", "abcde"},
      {"cut", "abcdef", "abcde…"},
      {"not inside an escape", "abcd\nef", "abcd…"},
      {"an escape that fits", "abc\nd", "abc\\n…"},
      {"UTF-8 counts as one", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9…"},
  };
  for (const auto& c : cases) EXPECT_EQ(printable_excerpt(c.text, 5), c.shown) << c.what;
  EXPECT_EQ(printable_excerpt(std::string(100'000, 'k')), std::string(80, 'k') + "…");
}

TEST(PrintableText, FindsTheFirstByteThatIsNoUtf8) {
  EXPECT_EQ(first_invalid_utf8("plain"), 5u);
  EXPECT_EQ(first_invalid_utf8("caf\xC3\xA9"), 5u);
  EXPECT_EQ(first_invalid_utf8("caf\xC3\xA9\xFF!"), 5u);
  EXPECT_EQ(first_invalid_utf8("ab\xF4\x90\x80\x80"), 2u) << "past U+10FFFF";
  EXPECT_EQ(first_invalid_utf8("\xE2\x82"), 0u) << "cut short";
}

}  // namespace
}  // namespace corvane
