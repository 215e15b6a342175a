#pragma once
// A fresh Ed25519 key pair per test and tickets signed with it, the way the
// service builds them.
#include <sodium.h>

#include <string>

#include "core/base64.hpp"
#include "core/random_token.hpp"
#include "identity/identity.hpp"

namespace corvane::identity::testing {

inline std::string b64url(std::string_view bytes) {
  return base64::encode(bytes, base64::Alphabet::UrlSafe, base64::Padding::Forbidden);
}

class Signer {
 public:
  Signer() {
    if (sodium_init() < 0) std::abort();
    crypto_sign_keypair(pk_, sk_);
  }
  std::string key_hex() const { return to_hex(pk_, sizeof pk_); }

  std::string sign_raw(std::string_view message) const {
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(), sk_);
    return std::string(reinterpret_cast<char*>(sig), sizeof sig);
  }
  // The payload text is signed as sent: its base64 characters.
  Ticket ticket_for_payload(std::string payload) const {
    Ticket t;
    t.signature = b64url(sign_raw(payload));
    t.payload = std::move(payload);
    return t;
  }
  Ticket ticket_for_json(std::string_view json_text) const { return ticket_for_payload(b64url(json_text)); }
  Ticket ticket(const Identity& id) const { return ticket_for_json(identity_to_json(id).dump()); }

 private:
  unsigned char pk_[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk_[crypto_sign_SECRETKEYBYTES];
};

}  // namespace corvane::identity::testing
