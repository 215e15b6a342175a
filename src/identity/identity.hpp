#pragma once
// The signed payout identity and the ticket that carries it from the service.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "core/strict_json.hpp"

namespace corvane::identity {

// The service's signed assertion, fields in their serialised order.
struct Identity {
  std::string purpose;
  std::string challenge;
  std::string account;
  std::string wallet;
  std::string method;
  std::uint8_t generation = 0;
  std::uint64_t chain = 0;
  std::uint64_t issued = 0;
  std::uint64_t expires = 0;
  std::string origin;
  std::string policy;

  bool operator==(const Identity&) const = default;
};

// The one field list of an Identity in the record's order, which the reader
// and identity_to_json both walk: visit(name, member) once per member.
template <class I, class Visit>
void visit_identity_fields(I& id, Visit&& visit) {
  visit("purpose", id.purpose);
  visit("challenge", id.challenge);
  visit("account", id.account);
  visit("wallet", id.wallet);
  visit("method", id.method);
  visit("generation", id.generation);
  visit("chain", id.chain);
  visit("issued", id.issued);
  visit("expires", id.expires);
  visit("origin", id.origin);
  visit("policy", id.policy);
}

// Both texts are URL-safe base64 without padding; the signature covers the
// payload text as sent, not the decoded JSON.
struct Ticket {
  std::string payload;
  std::string signature;
};

// Reads an Identity from its JSON bytes: an object with each of the eleven keys
// once (unknown keys skipped), or an array of the eleven values in order.
Result<Identity> parse_identity(std::string_view bytes);

// Reads a Ticket from an already parsed value: {"payload","signature"} or
// [payload, signature].
Result<Ticket> ticket_from_json(const json& value);

// Parses text strictly (duplicate members refused) and reads a Ticket.
Result<Ticket> parse_ticket(std::string_view text);

// The decoder of both ticket texts: URL-safe alphabet, no padding, zero unused bits.
std::optional<std::string> decode_ticket_text(std::string_view text);

// The JSON object form of an Identity (for tests and services that sign one).
ordered_json identity_to_json(const Identity& identity);

}  // namespace corvane::identity
