/*
 * Converts the three nested records to and from JSON. Each reader lets RecordSource settle whether
 * it has an object or an array, then fetches its fields through required and optional, which take
 * both a position and a key so that one field list serves both forms. Reading goes from envelope
 * to data to memory, and the first error is passed up through each level. The writers follow the
 * same nesting but produce only the object form.
 */
#include "pulse/memory_records.hpp"

#include <array>

#include "core/json_describe.hpp"
#include "pulse/record_fields.hpp"

namespace corvane::pulse {

namespace {

// A record read either from an object by key or from an array by position.
class RecordSource {
 public:
  // Checks the form; min..max elements for the array form.
  static Result<RecordSource> of(const json& v, std::string_view name, std::size_t min, std::size_t max) {
    if (v.is_object()) return RecordSource(v, false);
    if (v.is_array()) {
      if (v.size() < min || v.size() > max) return fail(fields::invalid_length(v.size(), name, max));
      return RecordSource(v, true);
    }
    return fail(invalid_json_type(v, "struct " + std::string(name)));
  }
  // The field's value, or nullptr when it is missing.
  const json* at(std::size_t index, std::string_view key) const {
    if (!array_) return fields::find(v_, key);
    // An array may be shorter than the field list, so a position past its end counts as a missing
    // field, just like an absent key.
    return index < v_.size() ? &v_[index] : nullptr;
  }

 private:
  // Only a reference is kept, so the JSON value must outlive the source.
  RecordSource(const json& v, bool array) : v_(v), array_(array) {}
  const json& v_;
  bool array_;
};

template <class T, class Read>
Status required(const RecordSource& src, std::size_t i, std::string_view key, T& out, Read read) {
  const json* v = src.at(i, key);
  if (!v) return fail(fields::missing(key));
  auto r = read(*v);
  // On failure out is left untouched; it is assigned only after a successful read.
  if (!r) return fail(r.error());
  out = std::move(*r);
  return {};
}

// Missing and null both mean none.
template <class T, class Read>
Status optional(const RecordSource& src, std::size_t i, std::string_view key, std::optional<T>& out, Read read) {
  const json* v = src.at(i, key);
  // Returns success without touching out, which therefore keeps the none it was created with.
  if (!v || v->is_null()) return {};
  auto r = read(*v);
  if (!r) return fail(r.error());
  out = std::move(*r);
  return {};
}

ordered_json text_or_null(const std::optional<std::string>& t) { return t ? ordered_json(*t) : ordered_json(nullptr); }

}  // namespace

Result<Memory> memory_from_json(const json& v) {
  auto src = RecordSource::of(v, "Memory", 6, 6);
  if (!src) return fail(src.error());
  Memory m;
  Status s = required(*src, 0, "id", m.id, fields::text);
  // Each read runs only while the earlier ones succeeded, so the error reported is that of the
  // first bad field in this order. The numbers are the positions in the array form and must stay
  // in step with it.
  if (s) s = required(*src, 1, "at", m.at, fields::u64);
  if (s) s = required(*src, 2, "incoming", m.incoming, fields::boolean);
  if (s) s = optional(*src, 3, "country", m.country, fields::text);
  if (s) s = optional(*src, 4, "mood", m.mood, read_mood);
  if (s) s = optional(*src, 5, "reaction", m.reaction, read_reaction);
  if (!s) return fail(s.error());
  return m;
}

Result<Data> data_from_json(const json& v) {
  // The preferences may be left off the array form: two elements give memories and blocked, and
  // position 2 then reads as missing. One or four elements are refused.
  auto src = RecordSource::of(v, "Data", 2, 3);
  if (!src) return fail(src.error());
  Data d;
  Status s = required(*src, 0, "memories", d.memories, [](const json& a) -> Result<std::vector<Memory>> {
    if (!a.is_array()) return fail(invalid_json_type(a, "a sequence"));
    std::vector<Memory> out;
    out.reserve(a.size());
    for (const json& e : a) {
      // A single bad memory fails the whole list; none is skipped.
      auto m = memory_from_json(e);
      if (!m) return fail(m.error());
      out.push_back(std::move(*m));
    }
    return out;
  });
  if (s) s = required(*src, 1, "blocked", d.blocked, [](const json& a) -> Result<std::set<std::string>> {
    if (!a.is_array()) return fail(invalid_json_type(a, "a sequence"));
    std::set<std::string> out;
    for (const json& e : a) {
      auto t = fields::text(e);
      if (!t) return fail(t.error());
      // The set drops repeats and sorts, so ["b", "a", "b"] is kept as a, b and is written back
      // that way.
      out.insert(std::move(*t));
    }
    return out;
  });
  if (s) s = optional(*src, 2, "preferences", d.preferences, preferences_from_json);
  if (!s) return fail(s.error());
  return d;
}

Result<Envelope> envelope_from_json(const json& v) {
  auto src = RecordSource::of(v, "Envelope", 3, 3);
  if (!src) return fail(src.error());
  Envelope e;
  Status s = required(*src, 0, "version", e.version, [](const json& x) -> Result<std::uint8_t> {
    auto n = fields::u64(x);
    if (!n) return fail(invalid_json_type(x, "u8"));
    // Checked before the cast, which would turn 256 into 0. A value that is no u64 at all was
    // already refused above as a wrong type, not a wrong value.
    if (*n > 255) return fail(invalid_json_value(x, "u8"));
    return static_cast<std::uint8_t>(*n);
  });
  if (s) s = required(*src, 1, "subject", e.subject, fields::text);
  if (s) s = required(*src, 2, "data", e.data, data_from_json);
  if (!s) return fail(s.error());
  return e;
}

ordered_json memory_to_json(const Memory& m) {
  // ordered_json keeps insertion order, so the order of these assignments is the order of the keys
  // in the output.
  ordered_json j;
  j["id"] = m.id;
  j["at"] = m.at;
  j["incoming"] = m.incoming;
  j["country"] = text_or_null(m.country);
  j["mood"] = mood_json(m.mood);
  j["reaction"] = reaction_json(m.reaction);
  return j;
}

ordered_json data_to_json(const Data& d) {
  ordered_json j;
  ordered_json memories = ordered_json::array();
  for (const Memory& m : d.memories) memories.push_back(memory_to_json(m));
  j["memories"] = std::move(memories);
  // Created before the loop so that an empty set is written as [] and the key is still there,
  // which data_from_json requires.
  j["blocked"] = ordered_json::array();
  for (const std::string& b : d.blocked) j["blocked"].push_back(b);
  j["preferences"] = d.preferences ? preferences_to_json(*d.preferences) : ordered_json(nullptr);
  return j;
}

// The version is written as held in the record; neither this function nor envelope_from_json
// compares it with a supported number, so that is up to the caller.
ordered_json envelope_to_json(const Envelope& e) {
  ordered_json j;
  j["version"] = e.version;
  j["subject"] = e.subject;
  j["data"] = data_to_json(e.data);
  return j;
}

}  // namespace corvane::pulse
