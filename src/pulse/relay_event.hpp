#pragma once
// The relay event: one element of the "events" array of the service's Pulse
// replies, handed on to the page by pulse_state. The variant's order is the
// order of the nine kinds.
#include <optional>
#include <string>
#include <variant>

#include "core/result.hpp"
#include "core/strict_json.hpp"
#include "pulse/enums.hpp"

namespace corvane::pulse {

struct ListeningEvent {
  std::string address;
  bool operator==(const ListeningEvent&) const = default;
};
struct ConnectionEvent {
  std::string peer;
  bool relayed = false;
  bool operator==(const ConnectionEvent&) const = default;
};
struct SearchingEvent {
  bool operator==(const SearchingEvent&) const = default;
};
struct SelectedEvent {
  std::optional<std::string> country;
  std::optional<std::string> origin;
  bool operator==(const SelectedEvent&) const = default;
};
struct DeliveredEvent {
  std::string id;
  std::optional<std::string> country;
  std::optional<Mood> mood;
  bool operator==(const DeliveredEvent&) const = default;
};
struct ReceivedEvent {
  std::string id;
  std::string subject;
  Mood mood = Mood::Great;
  std::optional<std::string> country;
  bool operator==(const ReceivedEvent&) const = default;
};
struct ReactionEvent {
  std::string id;
  Reaction reaction = Reaction::Heart;
  bool operator==(const ReactionEvent&) const = default;
};
struct ErrorEvent {
  std::string code;
  bool operator==(const ErrorEvent&) const = default;
};
struct DisabledEvent {
  bool operator==(const DisabledEvent&) const = default;
};

using Event = std::variant<ListeningEvent, ConnectionEvent, SearchingEvent, SelectedEvent, DeliveredEvent,
                           ReceivedEvent, ReactionEvent, ErrorEvent, DisabledEvent>;

// The kind's "type" name.
std::string_view event_type(const Event& event);

// An object whose string "type" names the kind (case-sensitive); its required
// fields present, optional ones missing or null, unknown keys ignored.
Result<Event> parse_relay_event(const json& v);

// "type" and the kind's full key set, absent values as null.
ordered_json event_to_json(const Event& event);

}  // namespace corvane::pulse
