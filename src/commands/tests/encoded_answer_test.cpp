// The answer form whose JSON text is written in advance.
#include <gtest/gtest.h>

#include "commands/encoded_answer.hpp"

namespace corvane::commands {
namespace {

TEST(EncodedAnswer, TheWrittenTextIsWhatThePageReceives) {
  const auto doc = ordered_json::parse(R"({"zeta":1,"alpha":[true,{"y":null,"b":"\u00e9"}]})");
  const json answer = encoded_answer(doc);
  EXPECT_TRUE(is_encoded_answer(answer));
  EXPECT_EQ(answer_text(answer), doc.dump());
  EXPECT_EQ(answer_value(answer).dump(), doc.dump());
}

TEST(EncodedAnswer, OtherValuesAreTheirJsonText) {
  EXPECT_EQ(answer_text(json(nullptr)), "null");
  EXPECT_EQ(answer_text(json{{"b", 1}, {"a", 2}}), R"({"a":2,"b":1})");
  EXPECT_FALSE(is_encoded_answer(json::binary({1, 2, 3})));
  EXPECT_FALSE(is_encoded_answer(json("{}")));
  // Invalid UTF-8 is replaced, never thrown.
  EXPECT_EQ(answer_text(json("a\xFF")), "\"a\xEF\xBF\xBD\"");
  EXPECT_EQ(answer_text(encoded_answer(ordered_json("a\xFF"))), "\"a\xEF\xBF\xBD\"");
}

}  // namespace
}  // namespace corvane::commands
