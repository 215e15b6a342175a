// The relay event, the preferences and the two enumerations as read and written.
#include <gtest/gtest.h>

#include "commands/args.hpp"
#include "pulse/preferences.hpp"
#include "pulse/relay_event.hpp"

namespace corvane::pulse {
namespace {

// Checks how moods, reactions, relay events and preferences are read from JSON and written back.
// Most tests walk a table that pairs an input with its expected written form, or with nullptr
// where reading must fail, so one row covers acceptance, defaults and output order together. The
// exact error sentences have tests of their own. The same enumeration is read by two rules: by
// name only when it stands alone or in preferences, and also by index or one-key object inside a
// relay event.
json j(const char* text) { return json::parse(text); }

TEST(PulseEnums, NamesAreTheWireForm) {
  struct Case {
    const char* text;
    bool ok;
    int index;
  };
  // The index is the position in the enumeration, from 0 for "great" to 10 for "peace"; it is
  // compared only where ok is true. The bare number 6 and the object form are refused here,
  // although a relay event accepts both for "new_year".
  const Case cases[] = {
      {R"("great")", true, 0},  {R"("new_year")", true, 6}, {R"("peace")", true, 10},
      {R"("NEW_YEAR")", false, 0}, {R"("new year")", false, 0}, {R"("")", false, 0},
      {"6", false, 0},          {R"({"new_year":null})", false, 0},
  };
  for (const Case& c : cases) {
    auto m = read_mood(j(c.text));
    EXPECT_EQ(m.ok(), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(static_cast<int>(*m), c.index) << c.text;
    }
  }
  // Fourth in the order heart, hug, smile, thank_you, counted from 0.
  EXPECT_EQ(static_cast<int>(*read_reaction(j(R"("thank_you")"))), 3);
  EXPECT_FALSE(read_reaction(j(R"("thank you")")).ok());
  EXPECT_EQ(mood_name(Mood::NewYear), "new_year");
  EXPECT_EQ(reaction_name(Reaction::BeautifulDay), "beautiful_day");
  // Null is a successful read without a value, not an error; the arrow reaches into the result and
  // has_value asks about the mood.
  EXPECT_FALSE(read_optional_mood(json(nullptr))->has_value());
}

TEST(PulseEnums, AnUnknownNameListsEveryExpectedName) {
  // Builds a JSON string directly from the C++ text, so no inner quotes are needed as they are
  // with j.
  auto m = read_mood(json("NEW_YEAR"));
  ASSERT_FALSE(m.ok());
  // The names are listed in the order of the enumeration, so adding or moving one changes this
  // sentence too.
  EXPECT_EQ(m.error(),
            "unknown variant `NEW_YEAR`, expected one of `great`, `good`, `normal`, `bad`, `sad`, `christmas`, "
            "`new_year`, `easter`, `valentine`, `halloween`, `peace`");
  auto r = read_reaction(json("kiss"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(),
            "unknown variant `kiss`, expected one of `heart`, `hug`, `smile`, `thank_you`, `not_alone`, "
            "`beautiful_day`");
}

TEST(RelayEvent, ReadsEachFormTheServiceSends) {
  struct Case {
    const char* text;
    const char* written;  // nullptr: refused
  };
  // Unknown keys are dropped, the type is written first, and a missing optional value comes back
  // as null. "received" differs from "delivered" in that its mood is required: missing or null is
  // refused. As an index a mood may be 0 to 10 and a reaction 0 to 5, so 11 and 6 are one too far;
  // 1.0 is refused because it is not an integer.
  const Case cases[] = {
      {R"({"type":"searching","extra":1})", R"({"type":"searching"})"},
      {R"({"type":"Searching"})", nullptr},
      {R"({"kind":"searching"})", nullptr},
      {R"({"type":7})", nullptr},
      {R"(["searching"])", nullptr},
      {R"({"address":"a","type":"listening"})", R"({"type":"listening","address":"a"})"},
      {R"({"type":"listening"})", nullptr},
      {R"({"type":"connection","peer":"p","relayed":true})", R"({"type":"connection","peer":"p","relayed":true})"},
      {R"({"type":"connection","peer":"p","relayed":"true"})", nullptr},
      {R"({"type":"selected"})", R"({"type":"selected","country":null,"origin":null})"},
      {R"({"type":"selected","country":"DE","origin":null})", R"({"type":"selected","country":"DE","origin":null})"},
      {R"({"type":"selected","country":5})", nullptr},
      {R"({"type":"delivered","id":"x"})", R"({"type":"delivered","id":"x","country":null,"mood":null})"},
      {R"({"type":"delivered"})", nullptr},
      {R"({"type":"delivered","id":"x","mood":"sad"})", R"({"type":"delivered","id":"x","country":null,"mood":"sad"})"},
      {R"({"type":"received","id":"x","subject":"s"})", nullptr},
      {R"({"type":"received","id":"x","subject":"s","mood":"grumpy"})", nullptr},
      {R"({"type":"received","id":"x","subject":"s","mood":null})", nullptr},
      {R"({"type":"received","id":"x","subject":"s","mood":"good","country":"FR"})",
       R"({"type":"received","id":"x","subject":"s","mood":"good","country":"FR"})"},
      // Inside events an enumeration may also be its index or a one-key object.
      {R"({"type":"received","id":"x","subject":"s","mood":6})",
       R"({"type":"received","id":"x","subject":"s","mood":"new_year","country":null})"},
      {R"({"type":"received","id":"x","subject":"s","mood":{"peace":null}})",
       R"({"type":"received","id":"x","subject":"s","mood":"peace","country":null})"},
      {R"({"type":"received","id":"x","subject":"s","mood":{"bad":{}}})",
       R"({"type":"received","id":"x","subject":"s","mood":"bad","country":null})"},
      {R"({"type":"received","id":"x","subject":"s","mood":11})", nullptr},
      {R"({"type":"received","id":"x","subject":"s","mood":-1})", nullptr},
      {R"({"type":"received","id":"x","subject":"s","mood":1.0})", nullptr},
      {R"({"type":"received","id":"x","subject":"s","mood":{"bad":1}})", nullptr},
      {R"({"type":"received","id":"x","subject":"s","mood":{"bad":null,"sad":null}})", nullptr},
      {R"({"type":"received","id":"x","subject":"s","mood":{"Bad":null}})", nullptr},
      {R"({"type":"reaction","id":"x","reaction":3})", R"({"type":"reaction","id":"x","reaction":"thank_you"})"},
      {R"({"type":"reaction","id":"x","reaction":{"hug":{}}})", R"({"type":"reaction","id":"x","reaction":"hug"})"},
      {R"({"type":"reaction","id":"x","reaction":6})", nullptr},
      {R"({"type":"reaction","id":"x"})", nullptr},
      {R"({"type":"error","code":"NO_ELIGIBLE_PEER_FOUND"})", R"({"type":"error","code":"NO_ELIGIBLE_PEER_FOUND"})"},
      {R"({"type":"error","code":null})", nullptr},
      {R"({"type":"disabled","why":[1]})", R"({"type":"disabled"})"},
  };
  for (const Case& c : cases) {
    auto e = parse_relay_event(j(c.text));
    // Fatal, so the loop stops at the first row whose outcome is wrong; the row's text and the
    // reader's reason are printed.
    ASSERT_EQ(e.ok(), c.written != nullptr) << c.text << (e.ok() ? "" : " -> " + e.error());
    if (e.ok()) {
      // Compares text and not values, so that the order of the keys counts.
      EXPECT_EQ(event_to_json(*e).dump(), c.written) << c.text;
    }
  }
}

TEST(RelayEvent, ErrorsNameWhatIsWrong) {
  EXPECT_EQ(parse_relay_event(j(R"({"type":"listening"})")).error(), "missing field `address`");
  // Without a type there is no telling which fields belong, so its absence is what gets reported,
  // whatever else the object holds.
  EXPECT_EQ(parse_relay_event(j(R"({"id":"x"})")).error(), "missing field `type`");
  // A wrong type is reported with the value that was found as well as what was expected.
  EXPECT_EQ(parse_relay_event(j(R"({"type":"connection","peer":"p","relayed":"yes"})")).error(),
            "invalid type: string \"yes\", expected a boolean");
}

TEST(Preferences, ReadsObjectsAndArrays) {
  struct Case {
    const char* text;
    const char* written;  // nullptr: refused
  };
  // What a minimal object reads as: the five flags it leaves out become false. These are not the
  // values of default_preferences, which has the same flags on.
  const char* kDefaultsWritten =
      R"({"pulse_notifications":false,"auto_country":false,"share_presence":false,"share_mood":false,)"
      R"("participate_event":false,"enabled":true,"receive":false,"mood":null,"mood_until":0,"country":null})";
  // An object needs enabled, receive and mood_until; the other seven members may be missing. A
  // missing flag is false, but a flag given as null is refused. mood_until takes the full unsigned
  // 64-bit range: 18446744073709551615 passes in the array row, one more is refused. An array must
  // have exactly ten elements in the written order, so even a null at its end cannot be left out.
  const Case cases[] = {
      {R"({"enabled":true,"receive":false,"mood_until":0})", kDefaultsWritten},
      {R"({"enabled":true,"receive":false,"mood_until":0,"mood":null,"country":null,"other":[1,2]})",
       kDefaultsWritten},
      {R"({"enabled":true,"receive":false})", nullptr},
      {R"({"enabled":true,"receive":false,"mood_until":null})", nullptr},
      {R"({"enabled":true,"receive":false,"mood_until":-1})", nullptr},
      {R"({"enabled":true,"receive":false,"mood_until":1.5})", nullptr},
      {R"({"enabled":true,"receive":false,"mood_until":1.0})", nullptr},
      {R"({"enabled":true,"receive":false,"mood_until":18446744073709551616})", nullptr},
      {R"({"receive":false,"mood_until":0})", nullptr},
      {R"({"enabled":true,"mood_until":0})", nullptr},
      {R"({"enabled":1,"receive":false,"mood_until":0})", nullptr},
      {R"({"enabled":true,"receive":false,"mood_until":0,"share_mood":null})", nullptr},
      {R"({"enabled":true,"receive":false,"mood_until":0,"mood":"NEW_YEAR"})", nullptr},
      {R"({"enabled":true,"receive":false,"mood_until":0,"mood":6})", nullptr},
      {R"({"enabled":true,"receive":false,"mood_until":0,"country":7})", nullptr},
      {R"([true,true,true,true,true,true,true,"new_year",18446744073709551615,"DE"])",
       R"({"pulse_notifications":true,"auto_country":true,"share_presence":true,"share_mood":true,)"
       R"("participate_event":true,"enabled":true,"receive":true,"mood":"new_year",)"
       R"("mood_until":18446744073709551615,"country":"DE"})"},
      {R"([false,false,false,false,false,true,false,null,0,null])", kDefaultsWritten},
      {R"([false,false,false,false,false,true,false,null,0])", nullptr},
      {R"([false,false,false,false,false,true,false,null,0,null,null])", nullptr},
      {R"([false,false,false,false,false,true,false,null,null,null])", nullptr},
      {R"("enabled")", nullptr},
      {"null", nullptr},
  };
  for (const Case& c : cases) {
    auto p = preferences_from_json(j(c.text));
    ASSERT_EQ(p.ok(), c.written != nullptr) << c.text << (p.ok() ? "" : " -> " + p.error());
    if (p.ok()) {
      EXPECT_EQ(preferences_to_json(*p).dump(), c.written) << c.text;
    }
    // Text and value follow the same rules.
    EXPECT_EQ(parse_preferences(c.text).ok(), p.ok()) << c.text;
  }
}

TEST(Preferences, ErrorTexts) {
  EXPECT_EQ(preferences_from_json(j(R"({"enabled":true,"receive":false})")).error(), "missing field `mood_until`");
  EXPECT_EQ(preferences_from_json(j(R"({"enabled":true,"receive":false,"mood_until":-1})")).error(),
            "invalid value: integer `-1`, expected u64");
  EXPECT_EQ(preferences_from_json(j(R"({"enabled":true,"receive":false,"mood_until":null})")).error(),
            "invalid type: null, expected u64");
  // None of these numbers would do for the leading flags, yet the length is what is reported, so
  // it is checked before the elements.
  EXPECT_EQ(preferences_from_json(j("[1,2,3,4,5,6,7,8,9]")).error(),
            "invalid length 9, expected struct Preferences with 10 elements");
  EXPECT_EQ(preferences_from_json(j("7")).error(), "invalid type: integer `7`, expected struct Preferences");
}

TEST(Preferences, ARepeatedKeyIsRefusedInTextButTheLaterWinsInAValue) {
  const char* text = R"({"enabled":true,"receive":false,"mood_until":0,"enabled":false})";
  // The text reader sees both "enabled" keys and refuses; once the text has been parsed into a
  // value, the repetition can no longer be noticed.
  EXPECT_FALSE(parse_preferences(text).ok());
  auto from_value = preferences_from_json(json::parse(text));  // the later value already replaced the earlier
  ASSERT_TRUE(from_value.ok());
  EXPECT_FALSE(from_value->enabled);
}

TEST(Preferences, OptionalFormReadsNullAsNone) {
  EXPECT_FALSE(optional_preferences_from_json(json(nullptr))->has_value());
  EXPECT_TRUE(optional_preferences_from_json(j(R"({"enabled":true,"receive":true,"mood_until":5})"))->has_value());
  // Only null means no preferences. An empty array is taken as a record with too few elements and
  // refused.
  EXPECT_FALSE(optional_preferences_from_json(j("[]")).ok());
}

TEST(Preferences, DefaultsHaveEveryFlagOnAndNothingElse) {
  // These are the values for a user who has stored nothing; the seven flags are on, while mood and
  // country are empty and mood_until is 0.
  const Preferences p = default_preferences();
  EXPECT_EQ(preferences_to_json(p).dump(),
            R"({"pulse_notifications":true,"auto_country":true,"share_presence":true,"share_mood":true,)"
            R"("participate_event":true,"enabled":true,"receive":true,"mood":null,"mood_until":0,"country":null})");
}

TEST(Preferences, TheCommandArgumentReaderGivesTheRecordOrTheReason) {
  // Declares the argument as a record; the reader passed to read_args below does the conversion,
  // so a command gets finished Preferences and not JSON.
  const commands::ArgDecl decls[] = {{"preferences", commands::ArgKind::Record}};
  auto ok = commands::read_args("pulse_enable", decls,
                                commands::Payload(j(R"({"preferences":{"enabled":true,"receive":true,"mood_until":0}})")),
                                preferences_reader());
  ASSERT_TRUE(ok.ok());
  EXPECT_TRUE(ok->record<Preferences>("preferences").receive);
  // Both receive and mood_until are missing; the error names receive, which comes first in the
  // member order.
  auto bad = commands::read_args("pulse_enable", decls, commands::Payload(j(R"({"preferences":{"enabled":true}})")),
                                 preferences_reader());
  ASSERT_FALSE(bad.ok());
  // The reader's own sentence stands at the end, after the names of the argument and the command.
  EXPECT_EQ(bad.error(), "invalid args `preferences` for command `pulse_enable`: missing field `receive`");
}

}  // namespace
}  // namespace corvane::pulse
