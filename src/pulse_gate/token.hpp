#pragma once
// The passkey session token: its form and the digest that is kept in its place.
#include <array>
#include <string_view>

namespace corvane::pulse_gate {

// SHA-256 of a passkey session token.
using Digest = std::array<unsigned char, 32>;

// Exactly 43 characters of A-Z, a-z, 0-9, "-" and "_".
bool is_passkey_token(std::string_view value);

// SHA-256 of the token's bytes.
Digest token_digest(std::string_view token);

}  // namespace corvane::pulse_gate
