/*
 * Translates both enumerations between JSON and C++ through one name table each, in which a name's
 * position is the enumerator's value. The readers first turn a JSON value into a table index,
 * which as_enum then casts; optional_of wraps a reader so that null is accepted as well. The event
 * readers take more forms than the plain ones but end in the same name lookup.
 */
#include "pulse/enums.hpp"

#include <array>
#include <string>

#include "core/json_describe.hpp"

namespace corvane::pulse {

namespace {

// The order must match the declaration of Mood, since positions are cast to enumerators and back:
// "christmas" is at 5 and Mood::Christmas is 5. Swapping two entries would still compile but
// change the meaning of every stored or received value of the two.
constexpr std::array<std::string_view, 11> kMoods = {"great",  "good",      "normal",    "bad",
                                                     "sad",    "christmas", "new_year",  "easter",
                                                     "valentine", "halloween", "peace"};
constexpr std::array<std::string_view, 6> kReactions = {"heart",     "hug",       "smile",
                                                        "thank_you", "not_alone", "beautiful_day"};

template <std::size_t N>
std::string unknown_variant(const std::string& got, const std::array<std::string_view, N>& names) {
  std::string out = "unknown variant `" + got + "`, expected one of ";
  for (std::size_t i = 0; i < N; ++i) {
    if (i) out += ", ";
    out.append("`").append(names[i]).append("`");
  }
  return out;
}

template <std::size_t N>
Result<std::size_t> index_of_name(const json& v, const std::array<std::string_view, N>& names,
                                  std::string_view enum_name) {
  // Checked first because get_ref below needs a string. In the event readers, a fraction such as
  // 3.0 also ends here and is refused, as it is not an integer.
  if (!v.is_string()) return fail(invalid_json_type(v, "enum " + std::string(enum_name)));
  const std::string& s = v.get_ref<const std::string&>();
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == s) return i;
  return fail(unknown_variant(s, names));
}

template <std::size_t N>
Result<std::size_t> index_in_event(const json& v, const std::array<std::string_view, N>& names,
                                   std::string_view enum_name) {
  if (v.is_number_integer()) {  // unsigned counts as integer too
    // The sign is tested before the unsigned conversion, which would turn -1 into a huge number.
    // With the 11 moods, 10 gives Peace, while 11 and -1 are refused.
    const bool negative = !v.is_number_unsigned() && v.get<std::int64_t>() < 0;
    if (!negative && v.get<std::uint64_t>() < N) return static_cast<std::size_t>(v.get<std::uint64_t>());
    return fail(invalid_json_value(v, "variant index 0 <= i < " + std::to_string(N)));
  }
  if (v.is_object()) {
    if (v.size() != 1) return fail(invalid_json_value(v, "map with a single key"));
    auto it = v.begin();
    // {"hug": null} and {"hug": {}} pass; {"hug": 1} is refused before the key is even looked up.
    if (!(it->is_null() || (it->is_object() && it->empty())))
      return fail(invalid_json_type(*it, "unit variant"));
    // The key is wrapped as a JSON string so that an unknown one gives the same error as a plain
    // name.
    return index_of_name(json(it.key()), names, enum_name);
  }
  return index_of_name(v, names, enum_name);
}

template <class E>
Result<E> as_enum(Result<std::size_t> index) {
  if (!index) return fail(index.error());
  return static_cast<E>(*index);
}

template <class E>
Result<std::optional<E>> optional_of(const json& v, Result<E> (*read)(const json&)) {
  // Null has to be caught before the reader runs, which would refuse it as a non-string.
  if (v.is_null()) return std::optional<E>();
  auto e = read(v);
  if (!e) return fail(e.error());
  return std::optional<E>(*e);
}

}  // namespace

std::string_view mood_name(Mood mood) { return kMoods[static_cast<std::size_t>(mood)]; }
std::string_view reaction_name(Reaction reaction) { return kReactions[static_cast<std::size_t>(reaction)]; }

Result<Mood> read_mood(const json& v) { return as_enum<Mood>(index_of_name(v, kMoods, "Mood")); }
Result<Reaction> read_reaction(const json& v) {
  return as_enum<Reaction>(index_of_name(v, kReactions, "Reaction"));
}
Result<std::optional<Mood>> read_optional_mood(const json& v) { return optional_of<Mood>(v, &read_mood); }
Result<std::optional<Reaction>> read_optional_reaction(const json& v) {
  return optional_of<Reaction>(v, &read_reaction);
}

Result<Mood> read_event_mood(const json& v) { return as_enum<Mood>(index_in_event(v, kMoods, "Mood")); }
Result<Reaction> read_event_reaction(const json& v) {
  return as_enum<Reaction>(index_in_event(v, kReactions, "Reaction"));
}
Result<std::optional<Mood>> read_optional_event_mood(const json& v) {
  return optional_of<Mood>(v, &read_event_mood);
}

// None becomes null, which read_optional_mood turns back into none.
ordered_json mood_json(std::optional<Mood> mood) {
  return mood ? ordered_json(std::string(mood_name(*mood))) : ordered_json(nullptr);
}
ordered_json reaction_json(std::optional<Reaction> reaction) {
  return reaction ? ordered_json(std::string(reaction_name(*reaction))) : ordered_json(nullptr);
}

}  // namespace corvane::pulse
