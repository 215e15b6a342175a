#pragma once
// The records inside a protected memory file: the envelope, the account's
// data and one memory per Pulse sent or received.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "core/strict_json.hpp"
#include "pulse/enums.hpp"
#include "pulse/preferences.hpp"

namespace corvane::pulse {

struct Memory {
  std::string id;
  std::uint64_t at = 0;  // Unix seconds
  bool incoming = false;
  std::optional<std::string> country;
  std::optional<Mood> mood;
  std::optional<Reaction> reaction;  // the reaction that came back to a sent Pulse

  bool operator==(const Memory&) const = default;
};

struct Data {
  std::vector<Memory> memories;    // in order of arrival
  std::set<std::string> blocked;   // members' subjects, byte order
  std::optional<Preferences> preferences;

  bool operator==(const Data&) const = default;
};

struct Envelope {
  std::uint8_t version = 1;
  std::string subject;  // the store id
  Data data;
};

// The decoding rules of all three records: unknown keys ignored, an array of
// the values in key order accepted for the object. Refusing a repeated key
// is the text reader's part.
Result<Memory> memory_from_json(const json& v);
Result<Data> data_from_json(const json& v);
Result<Envelope> envelope_from_json(const json& v);

// Every key in table order, absent values as null.
ordered_json memory_to_json(const Memory& m);
ordered_json data_to_json(const Data& d);
ordered_json envelope_to_json(const Envelope& e);

}  // namespace corvane::pulse
