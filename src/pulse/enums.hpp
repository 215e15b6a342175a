#pragma once
// The two Pulse enumerations. Their order of declaration is their index, and
// their names are the wire form everywhere.
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/result.hpp"
#include "core/strict_json.hpp"

namespace corvane::pulse {

enum class Mood : std::uint8_t {
  Great,
  Good,
  Normal,
  Bad,
  Sad,
  Christmas,
  NewYear,
  Easter,
  Valentine,
  Halloween,
  Peace,
};

enum class Reaction : std::uint8_t {
  Heart,
  Hug,
  Smile,
  ThankYou,
  NotAlone,
  BeautifulDay,
};

std::string_view mood_name(Mood mood);
std::string_view reaction_name(Reaction reaction);

// Exactly one of the names; any other string is an error that lists them all.
Result<Mood> read_mood(const json& v);
Result<Reaction> read_reaction(const json& v);
// As above, with null giving none.
Result<std::optional<Mood>> read_optional_mood(const json& v);
Result<std::optional<Reaction>> read_optional_reaction(const json& v);

// Inside a relay event a value may also be its index, or an object whose only
// key is the name with null or {} as its value.
Result<Mood> read_event_mood(const json& v);
Result<Reaction> read_event_reaction(const json& v);
Result<std::optional<Mood>> read_optional_event_mood(const json& v);

// The name, or null for none.
ordered_json mood_json(std::optional<Mood> mood);
ordered_json reaction_json(std::optional<Reaction> reaction);

}  // namespace corvane::pulse
