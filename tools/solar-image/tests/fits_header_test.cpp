/*
 * Pins down how a keyword store keeps values as text and turns them back into strings, numbers and
 * expanded templates. Typed setters format their argument when it is stored, and typed getters
 * parse that text again on reading, so a test can store raw text to probe the parser alone. A
 * missing keyword is an empty string for text reads but an exception for numeric ones. Expansion
 * replaces names in braces with stored values, reports problems on stderr instead of throwing, and
 * must end even when values refer to themselves.
 */
#include "FitsHeader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace solarimage;

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

TEST(FitsHeader, SetKeepsCommentWhenEmpty) {
  FitsHeader h;
  h.set("KEY", "v1", "first comment");
  h.set("KEY", "v2");
  EXPECT_EQ(h.get("KEY"), "v2");
  EXPECT_EQ(h.comment("KEY"), "first comment");
  h.set("KEY", "v3", "second");
  EXPECT_EQ(h.comment("KEY"), "second");
  EXPECT_EQ(h.comment("OTHER"), "");
  // The lookup of OTHER just above must not have created an entry as a side effect.
  EXPECT_EQ(h.comments().count("OTHER"), 0u);
  EXPECT_FALSE(h.has("OTHER"));
  EXPECT_EQ(h.get<std::string>("OTHER"), "");
}

TEST(FitsHeader, TypedSettersFormatForTheWriter) {
  FitsHeader h;
  h.set("D", 695.508);
  h.set("F", 0.5f);
  h.set("U", 3000u);
  h.set("B", true);
  h.set("B0", false);
  // A string literal converts to bool more readily than to std::string, so this would be stored as
  // "1" if overload resolution picked the bool setter.
  h.set("T", "Coronal Region Map");
  h.set("NAN", std::numeric_limits<double>::quiet_NaN());
  h.set("INF", std::numeric_limits<double>::infinity());
  // Seventeen digits follow the decimal point, which exposes that 695.508 has no exact binary
  // form.
  EXPECT_EQ(h.get("D"), "695.50800000000003820");
  EXPECT_EQ(h.get("F"), "0.50000000000000000");
  EXPECT_EQ(h.get("U"), "3000");
  EXPECT_EQ(h.get("B"), "1");
  EXPECT_EQ(h.get("B0"), "0");
  EXPECT_EQ(h.get("T"), "Coronal Region Map");
  EXPECT_EQ(h.get("NAN"), "nan");
  EXPECT_EQ(h.get("INF"), "inf");
  EXPECT_EQ(h.values().size(), 8u);
}

TEST(FitsHeader, GetDouble) {
  FitsHeader h;
  // Parsing takes the leading number and ignores the rest. The Fortran exponent D is not
  // understood, so "1.5D3" stops at the D and gives 1.5, not 1500.
  const std::pair<const char*, double> cases[] = {
      {"1.5abc", 1.5}, {"abc", 0.0}, {"1.5D3", 1.5}, {"  -2.25", -2.25}, {"3e2", 300.0}, {"", 0.0},
  };
  for (const auto& [text, expected] : cases) {
    h.set("K", text);
    EXPECT_EQ(h.get<double>("K"), expected) << text;
  }
  // The inner handler checks the message and rethrows, so that EXPECT_THROW still sees the
  // exception.
  EXPECT_THROW(
      {
        try {
          h.get<double>("MISSING");
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "No keywords MISSING in header");
          throw;
        }
      },
      std::runtime_error);
}

TEST(FitsHeader, NonFiniteValuesReadBack) {
  FitsHeader h;
  h.set("A", std::numeric_limits<double>::quiet_NaN());
  h.set("B", std::numeric_limits<double>::infinity());
  h.set("C", -std::numeric_limits<double>::infinity());
  h.set("D", "NaN");
  h.set("E", " -nan");
  h.set("F", "Infinity");
  EXPECT_TRUE(std::isnan(h.get<double>("A")));
  EXPECT_EQ(h.get<double>("B"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(h.get<double>("C"), -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(h.get<double>("D")));
  EXPECT_TRUE(std::isnan(h.get<double>("E")));
  EXPECT_EQ(h.get<double>("F"), std::numeric_limits<double>::infinity());
  h.set("G", "information");  // as with numbers, only the leading part is read
  EXPECT_EQ(h.get<double>("G"), std::numeric_limits<double>::infinity());
}

TEST(FitsHeader, GetInt) {
  FitsHeader h;
  // Reading stops at the first character that is no digit, so 12.9 gives 12, and a number too
  // large for int is held at the int maximum instead of wrapping.
  const std::pair<const char*, int> cases[] = {
      {"  42abc", 42}, {"abc", 0}, {"-7", -7}, {"+8", 8}, {"12.9", 12}, {"99999999999", 2147483647},
  };
  for (const auto& [text, expected] : cases) {
    h.set("K", text);
    EXPECT_EQ(h.get<int>("K"), expected) << text;
  }
  EXPECT_THROW(h.get<int>("MISSING"), std::runtime_error);
}

TEST(FitsHeader, Expand) {
  FitsHeader h;
  h.set("DATE", "2024-05-01");
  // An empty name is a legal key, which is what lets "{}" resolve below.
  h.set("", "empty-key");
  h.set("OUTER", "x{DATE}y");
  struct Case {
    const char* text;
    const char* expected;
    const char* warning;
  } cases[] = {
      {"{DATE}.fits", "2024-05-01.fits", ""},
      {"{NOPE}a", "a", "Warning: key_name NOPE requested in {NOPE}a not found in header.\n"},
      {"a{bc", "a{bc", "Warning: malformed string, no closing } after position 1 in a{bc\n"},
      {"{}", "empty-key", ""},
      {"line\\nnext", "line\nnext", ""},
      {"<{OUTER}>", "<x2024-05-01y>", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    // Capturing anew for each case ties a warning to its own text; an empty expected warning also
    // proves that nothing was printed.
    CaptureStderr();
    EXPECT_EQ(h.expand(c.text), c.expected) << c.text;
    EXPECT_EQ(GetCapturedStderr(), c.warning) << c.text;
  }
}

TEST(FitsHeader, ExpandOfSelfReferenceEnds) {
  FitsHeader h;
  h.set("SELF", "{SELF}");
  h.set("GROW", "{GROW}{GROW}");
  h.set("A", "{B}");
  h.set("B", "{A}");
  // SELF maps to itself, GROW doubles with each replacement, and A and B refer to each other, so a
  // limit on length alone would not stop the first or the last.
  for (const char* text : {"{SELF}", "{GROW}", "x{A}"}) {
    CaptureStderr();
    const std::string result = h.expand(text);
    const std::string warning = GetCapturedStderr();
    EXPECT_NE(warning.find("expansion stopped"), std::string::npos) << text;
    EXPECT_LE(result.size(), FitsHeader::maxExpandedLength * 2) << text;
  }
}
