#include "pulse/preferences.hpp"

#include <type_traits>

#include "core/json_describe.hpp"
#include "pulse/record_fields.hpp"

namespace corvane::pulse {

namespace {

// One member from its present value, by its type.
template <class T>
Status read_member(const json& v, T& member) {
  Result<T> read = [&]() -> Result<T> {
    if constexpr (std::is_same_v<T, bool>)
      return fields::boolean(v);
    else if constexpr (std::is_same_v<T, std::uint64_t>)
      return fields::u64(v);
    else if constexpr (std::is_same_v<T, std::optional<std::string>>)
      return fields::optional_text(v);
    else
      return read_optional_mood(v);
  }();
  if (!read) return fail(read.error());
  member = std::move(*read);
  return {};
}

std::size_t field_count() {
  const Preferences probe;
  std::size_t n = 0;
  visit_preferences_fields(probe, [&](const char*, const auto&, bool) { ++n; });
  return n;
}

}  // namespace

Preferences default_preferences() {
  Preferences p;
  p.pulse_notifications = p.auto_country = p.share_presence = p.share_mood = p.participate_event = true;
  p.enabled = p.receive = true;
  return p;
}

Result<Preferences> preferences_from_json(const json& v) {
  Preferences p;
  if (v.is_object()) {
    Status read;
    visit_preferences_fields(p, [&](const char* name, auto& member, bool required) {
      if (!read) return;
      if (const json* field = fields::find(v, name))
        read = read_member(*field, member);
      else if (required)
        read = fail(fields::missing(name));
    });
    if (!read) return fail(read.error());
    return p;
  }
  if (v.is_array()) {
    const std::size_t count = field_count();
    if (v.size() != count) return fail(fields::invalid_length(v.size(), "Preferences", count));
    Status read;
    std::size_t i = 0;
    visit_preferences_fields(p, [&](const char*, auto& member, bool) {
      if (read) read = read_member(v[i], member);
      ++i;
    });
    if (!read) return fail(read.error());
    return p;
  }
  return fail(invalid_json_type(v, "struct Preferences"));
}

Result<std::optional<Preferences>> optional_preferences_from_json(const json& v) {
  if (v.is_null()) return std::optional<Preferences>();
  auto p = preferences_from_json(v);
  if (!p) return fail(p.error());
  return std::optional<Preferences>(std::move(*p));
}

Result<Preferences> parse_preferences(std::string_view text) {
  auto parsed = parse_strict_json(text);
  if (!parsed) return fail(parsed.error());
  return preferences_from_json(*parsed);
}

ordered_json preferences_to_json(const Preferences& p) {
  ordered_json j;
  visit_preferences_fields(p, [&](const char* name, const auto& member, bool) {
    using T = std::decay_t<decltype(member)>;
    if constexpr (std::is_same_v<T, std::optional<Mood>>)
      j[name] = mood_json(member);
    else if constexpr (std::is_same_v<T, std::optional<std::string>>)
      j[name] = member ? ordered_json(*member) : ordered_json(nullptr);
    else
      j[name] = member;
  });
  return j;
}

commands::RecordReader preferences_reader() {
  return [](const json& v) -> Result<std::any> {
    auto p = preferences_from_json(v);
    if (!p) return fail(p.error());
    return std::any(std::move(*p));
  };
}

}  // namespace corvane::pulse
