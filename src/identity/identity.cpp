#include "identity/identity.hpp"

#include <array>
#include <limits>

#include "core/base64.hpp"

namespace corvane::identity {
namespace {

constexpr std::array<const char*, 11> kIdentityKeys = {"purpose", "challenge", "account", "wallet",
                                                       "method",  "generation", "chain", "issued",
                                                       "expires", "origin",     "policy"};

bool read_text(const json& v, std::string& out) {
  if (!v.is_string()) return false;
  out = v.get<std::string>();
  return true;
}

// A non-negative whole number written without fraction or exponent, within max.
bool read_unsigned(const json& v, std::uint64_t max, std::uint64_t& out) {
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

bool read_field(std::size_t index, const json& v, Identity& id) {
  constexpr auto u64max = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t n = 0;
  switch (index) {
    case 0: return read_text(v, id.purpose);
    case 1: return read_text(v, id.challenge);
    case 2: return read_text(v, id.account);
    case 3: return read_text(v, id.wallet);
    case 4: return read_text(v, id.method);
    case 5:
      if (!read_unsigned(v, 255, n)) return false;
      id.generation = static_cast<std::uint8_t>(n);
      return true;
    case 6: return read_unsigned(v, u64max, id.chain);
    case 7: return read_unsigned(v, u64max, id.issued);
    case 8: return read_unsigned(v, u64max, id.expires);
    case 9: return read_text(v, id.origin);
    case 10: return read_text(v, id.policy);
  }
  return false;
}

}  // namespace

Result<Identity> parse_identity(std::string_view bytes) {
  auto parsed = parse_strict_json(bytes);
  if (!parsed) return fail("Invalid identity");
  const json& doc = *parsed;
  Identity id;
  if (doc.is_object()) {
    for (std::size_t i = 0; i < kIdentityKeys.size(); ++i) {
      auto it = doc.find(kIdentityKeys[i]);
      if (it == doc.end() || !read_field(i, *it, id)) return fail("Invalid identity");
    }
    return id;
  }
  if (doc.is_array()) {
    if (doc.size() != kIdentityKeys.size()) return fail("Invalid identity");
    for (std::size_t i = 0; i < kIdentityKeys.size(); ++i)
      if (!read_field(i, doc[i], id)) return fail("Invalid identity");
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
  j["purpose"] = id.purpose;
  j["challenge"] = id.challenge;
  j["account"] = id.account;
  j["wallet"] = id.wallet;
  j["method"] = id.method;
  j["generation"] = id.generation;
  j["chain"] = id.chain;
  j["issued"] = id.issued;
  j["expires"] = id.expires;
  j["origin"] = id.origin;
  j["policy"] = id.policy;
  return j;
}

}  // namespace corvane::identity
