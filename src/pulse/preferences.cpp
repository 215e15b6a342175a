#include "pulse/preferences.hpp"

#include <array>

#include "core/json_describe.hpp"
#include "pulse/record_fields.hpp"

namespace corvane::pulse {

namespace {

constexpr std::array<std::string_view, 10> kKeys = {"pulse_notifications", "auto_country", "share_presence",
                                                    "share_mood",          "participate_event", "enabled",
                                                    "receive",             "mood",         "mood_until",
                                                    "country"};

constexpr std::size_t kMood = 7, kMoodUntil = 8, kCountry = 9;

bool* flag(Preferences& p, std::size_t i) {
  bool* flags[] = {&p.pulse_notifications, &p.auto_country, &p.share_presence, &p.share_mood,
                   &p.participate_event,   &p.enabled,      &p.receive};
  return i < 7 ? flags[i] : nullptr;
}

// Reads field i from its present value.
Status read_field(Preferences& p, std::size_t i, const json& v) {
  if (bool* f = flag(p, i)) {
    auto b = fields::boolean(v);
    if (!b) return fail(b.error());
    *f = *b;
    return {};
  }
  if (i == kMood) {
    auto m = read_optional_mood(v);
    if (!m) return fail(m.error());
    p.mood = *m;
    return {};
  }
  if (i == kMoodUntil) {
    auto n = fields::u64(v);
    if (!n) return fail(n.error());
    p.mood_until = *n;
    return {};
  }
  auto c = fields::optional_text(v);
  if (!c) return fail(c.error());
  p.country = std::move(*c);
  return {};
}

bool required(std::size_t i) { return i == 5 || i == 6 || i == kMoodUntil; }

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
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
      const json* field = fields::find(v, kKeys[i]);
      if (!field) {
        if (required(i)) return fail(fields::missing(kKeys[i]));
        continue;
      }
      if (auto s = read_field(p, i, *field); !s) return fail(s.error());
    }
    return p;
  }
  if (v.is_array()) {
    if (v.size() != kKeys.size()) return fail(fields::invalid_length(v.size(), "Preferences", kKeys.size()));
    for (std::size_t i = 0; i < kKeys.size(); ++i)
      if (auto s = read_field(p, i, v[i]); !s) return fail(s.error());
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
  j["pulse_notifications"] = p.pulse_notifications;
  j["auto_country"] = p.auto_country;
  j["share_presence"] = p.share_presence;
  j["share_mood"] = p.share_mood;
  j["participate_event"] = p.participate_event;
  j["enabled"] = p.enabled;
  j["receive"] = p.receive;
  j["mood"] = mood_json(p.mood);
  j["mood_until"] = p.mood_until;
  j["country"] = p.country ? ordered_json(*p.country) : ordered_json(nullptr);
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
