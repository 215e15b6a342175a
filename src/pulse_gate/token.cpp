/*
 * Checks a token's form and hashes its bytes; the two are independent, so `token_digest` also
 * accepts text that `is_passkey_token` would refuse.
 */
#include "pulse_gate/token.hpp"

#include <openssl/sha.h>

namespace corvane::pulse_gate {

bool is_passkey_token(std::string_view value) {
  if (value.size() != 43) return false;
  for (char c : value) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

Digest token_digest(std::string_view token) {
  Digest d{};
  SHA256(reinterpret_cast<const unsigned char*>(token.data()), token.size(), d.data());
  return d;
}

}  // namespace corvane::pulse_gate
