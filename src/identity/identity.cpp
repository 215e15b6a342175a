/*
 * Turns strict JSON into identities and tickets, and identities back into JSON. Reading and
 * writing an identity both walk the one field list in the header, so names, order and count cannot
 * drift apart. Any mismatch gives one general error without naming the field. A ticket's texts are
 * only copied here; decoding them is a separate step, and no signature is checked.
 */
#include "identity/identity.hpp"

#include <limits>
#include <type_traits>

#include "core/base64.hpp"

namespace corvane::identity {
namespace {

bool read_text(const json& v, std::string& out) {
  if (!v.is_string()) return false;
  out = v.get<std::string>();
  return true;
}

// A non-negative whole number written without fraction or exponent, within max.
bool read_unsigned(const json& v, std::uint64_t max, std::uint64_t& out) {
  // This test must come first: an unsigned value also counts as an integer, and one above the
  // signed 64-bit maximum would not survive the signed branch.
  if (v.is_number_unsigned()) {
    out = v.get<std::uint64_t>();
  } else if (v.is_number_integer()) {
    auto s = v.get<std::int64_t>();
    if (s < 0) return false;
    out = static_cast<std::uint64_t>(s);
  } else {
    return false;
  }
  return out <= max;
}

// A text, or a whole number within its member's range.
template <class T>
bool read_member(const json& v, T& out) {
  if constexpr (std::is_same_v<T, std::string>) {
    return read_text(v, out);
  } else {
    std::uint64_t n = 0;
    // The range check comes before the cast: for the 8-bit generation, 256 is refused instead of
    // wrapping to 0.
    if (!read_unsigned(v, std::numeric_limits<T>::max(), n)) return false;
    out = static_cast<T>(n);
    return true;
  }
}

// Counts by walking the field list, so a field added there also changes the array length that is
// accepted.
std::size_t field_count() {
  const Identity probe;
  std::size_t n = 0;
  visit_identity_fields(probe, [&](const char*, const auto&) { ++n; });
  return n;
}

}  // namespace

Result<Identity> parse_identity(std::string_view bytes) {
  auto parsed = parse_strict_json(bytes);
  if (!parsed) return fail("Invalid identity");
  const json& doc = *parsed;
  Identity id;
  if (doc.is_object()) {
    bool ok = true;
    visit_identity_fields(id, [&](const char* name, auto& member) {
      auto it = doc.find(name);
      // After the first failure nothing more is read, and the end check guards the dereference.
      // The half-filled identity is then dropped.
      ok = ok && it != doc.end() && read_member(*it, member);
    });
    if (!ok) return fail("Invalid identity");
    return id;
  }
  if (doc.is_array()) {
    // The exact size must be settled first, because the indexing below does not check its bounds.
    if (doc.size() != field_count()) return fail("Invalid identity");
    std::size_t i = 0;
    bool ok = true;
    visit_identity_fields(id, [&](const char*, auto& member) { ok = ok && read_member(doc[i++], member); });
    if (!ok) return fail("Invalid identity");
    return id;
  }
  return fail("Invalid identity");
}

Result<Ticket> ticket_from_json(const json& value) {
  Ticket t;
  if (value.is_object()) {
    auto p = value.find("payload");
    auto s = value.find("signature");
    if (p == value.end() || s == value.end() || !read_text(*p, t.payload) || !read_text(*s, t.signature))
      return fail("Invalid ticket");
    return t;
  }
  if (value.is_array() && value.size() == 2 && read_text(value[0], t.payload) && read_text(value[1], t.signature))
    return t;
  return fail("Invalid ticket");
}

Result<Ticket> parse_ticket(std::string_view text) {
  auto parsed = parse_strict_json(text);
  if (!parsed) return fail("Invalid ticket");
  return ticket_from_json(*parsed);
}

std::optional<std::string> decode_ticket_text(std::string_view text) {
  return base64::decode(text, base64::Alphabet::UrlSafe, base64::Padding::Forbidden);
}

ordered_json identity_to_json(const Identity& id) {
  ordered_json j;
  // An ordered object keeps insertion order, so the keys come out in the order of the field list.
  visit_identity_fields(id, [&](const char* name, const auto& member) { j[name] = member; });
  return j;
}

}  // namespace corvane::identity
