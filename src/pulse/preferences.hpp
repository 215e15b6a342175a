#pragma once
// The user's Pulse preferences: sent by the page with pulse_enable, sent by the
// relay with every poll and kept in the memory store.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commands/args.hpp"
#include "core/result.hpp"
#include "core/strict_json.hpp"
#include "pulse/enums.hpp"

namespace corvane::pulse {

// The ten fields in their record order.
struct Preferences {
  bool pulse_notifications = false;
  bool auto_country = false;
  bool share_presence = false;
  bool share_mood = false;
  bool participate_event = false;
  bool enabled = false;
  bool receive = false;
  std::optional<Mood> mood;
  std::uint64_t mood_until = 0;  // Unix seconds; 0: no end time
  std::optional<std::string> country;

  bool operator==(const Preferences&) const = default;
};

// The one field list of Preferences in the record's order, walked by the
// reader and by preferences_to_json: visit(name, member, required) once per
// member, required saying that the object form may not leave it out.
template <class P, class Visit>
void visit_preferences_fields(P& p, Visit&& visit) {
  visit("pulse_notifications", p.pulse_notifications, false);
  visit("auto_country", p.auto_country, false);
  visit("share_presence", p.share_presence, false);
  visit("share_mood", p.share_mood, false);
  visit("participate_event", p.participate_event, false);
  visit("enabled", p.enabled, true);
  visit("receive", p.receive, true);
  visit("mood", p.mood, false);
  visit("mood_until", p.mood_until, true);
  visit("country", p.country, false);
}

// What the relay runs with when the store holds none: every flag on.
Preferences default_preferences();

// An object (missing flags false; enabled, receive and mood_until required;
// unknown keys ignored) or an array of the ten values in order.
Result<Preferences> preferences_from_json(const json& v);
// The same, with null reading as none (the memory file's stored preferences).
Result<std::optional<Preferences>> optional_preferences_from_json(const json& v);
// From text by the strict reader: a key given twice is refused.
Result<Preferences> parse_preferences(std::string_view text);

// All ten keys; no mood and no country as null.
ordered_json preferences_to_json(const Preferences& p);

// The record argument of pulse_enable; the value holds a Preferences.
commands::RecordReader preferences_reader();

}  // namespace corvane::pulse
