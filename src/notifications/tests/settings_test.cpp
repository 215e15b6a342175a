/*
 * Checks how notification settings are read from JSON values and written back. Input text first
 * passes the strict parser and then the settings reader, which takes either an object with named
 * fields or an array by position. Because the texts are all valid JSON, a refusal comes from the
 * reader's own rules on shape and type.
 */
#include "notifications/settings.hpp"

#include <gtest/gtest.h>

namespace corvane::notifications {
namespace {

// Takes the parsed value without checking it, so the text passed in must be valid JSON.
json j(const char* text) { return parse_strict_json(text).value(); }

TEST(NotificationSettings, ObjectFormTakesDefaultsAndIgnoresUnknownKeys) {
  auto s = settings_from_value(j(R"({"cme":false,"levels":[false,true,true,true,false],"regions":["NO"],"colour":"red"})"));
  ASSERT_TRUE(s.ok()) << s.error();
  // Starts from the defaults and changes only the three named fields, so the comparison also
  // covers the fields the text leaves out and the ignored "colour".
  Settings expected;
  expected.cme = false;
  expected.levels = {false, true, true, true, false};
  expected.regions = {"NO"};
  EXPECT_EQ(*s, expected);
  EXPECT_EQ(settings_from_value(j("{}")).value(), Settings{});
}

TEST(NotificationSettings, ArrayFormIsPositional) {
  // Nine positions, with the levels as a nested array in the fifth and the regions in the ninth.
  auto s = settings_from_value(j(R"([true,false,true,false,[true,true,true,true,true],false,true,false,["SE","FI"]])"));
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_FALSE(s->cme);
  EXPECT_FALSE(s->aurora);
  EXPECT_FALSE(s->forecasts);
  EXPECT_FALSE(s->global_aurora);
  EXPECT_EQ(s->regions, (std::vector<std::string>{"SE", "FI"}));
  auto short_form = settings_from_value(j("[false]"));
  ASSERT_TRUE(short_form.ok());
  EXPECT_FALSE(short_form->coronal_holes);
  EXPECT_TRUE(short_form->storm_end);
}

TEST(NotificationSettings, RefusesWrongShapes) {
  // Nothing is converted: 1 and "true" are not booleans, and null does not stand for a missing
  // field.
  for (const char* text : {
           R"([true,true,true,true,[true,true,true,true,true],true,true,true,[],false])",  // ten elements
           R"({"levels":[true,true,true,true]})",
           R"({"levels":[true,true,true,true,true,true]})",
           R"({"levels":[true,true,true,true,1]})",
           R"({"levels":true})",
           R"({"storm_end":null})",
           R"({"aurora":"true"})",
           R"({"regions":[1]})",
           R"({"regions":"DE"})",
           R"([null])",
           R"("settings")",
       })
    EXPECT_FALSE(settings_from_value(j(text)).ok()) << text;
}

TEST(NotificationSettings, LevelsNeedExactlyFiveBooleans) {
  EXPECT_TRUE(levels_from_value(j("[true,false,true,false,true]")).ok());
  EXPECT_EQ(levels_from_value(j("[true,false,true,false,true]")).value(), (std::array<bool, 5>{true, false, true, false, true}));
  EXPECT_FALSE(levels_from_value(j("[]")).ok());
  EXPECT_FALSE(levels_from_value(j("{}")).ok());
}

TEST(NotificationSettings, ObjectFormKeepsFieldOrder) {
  Settings s;
  s.regions = {"DE"};
  // The fields come out in declared order, not sorted: "coronal_holes" stands before "aurora".
  EXPECT_EQ(settings_to_value(s).dump(),
            R"({"coronal_holes":true,"cme":true,"geomagnetic_storms":true,"aurora":true,"levels":[true,true,true,true,true],)"
            R"("forecasts":true,"storm_end":true,"global_aurora":true,"regions":["DE"]})");
}

}  // namespace
}  // namespace corvane::notifications
