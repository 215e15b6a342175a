#include "identity/signature_check.hpp"

#include <sodium.h>

#include <cstdlib>
#include <string>

namespace corvane::identity {
namespace {

void ensure_sodium() {
  static const bool ready = [] {
    if (sodium_init() < 0) std::abort();  // no entropy source: nothing can be verified
    return true;
  }();
  (void)ready;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

DecodedKey decode_verify_key(std::string_view hex) {
  ensure_sodium();
  DecodedKey out;
  if (hex.size() % 2 != 0) return out;
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int hi = hex_value(hex[i]), lo = hex_value(hex[i + 1]);
    if (hi < 0 || lo < 0) return out;
    bytes.push_back(static_cast<char>(hi * 16 + lo));
  }
  out.problem = KeyProblem::NotAKey;
  if (bytes.size() != crypto_sign_PUBLICKEYBYTES) return out;
  VerifyKey key;
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<unsigned char>(bytes[i]);
  if (crypto_core_ed25519_is_valid_point(key.data()) != 1) return out;
  out.key = key;
  return out;
}

bool verify_signature(const VerifyKey& key, std::string_view signature, std::string_view message) {
  ensure_sodium();
  if (signature.size() != crypto_sign_BYTES) return false;
  return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                     reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                     key.data()) == 0;
}

}  // namespace corvane::identity
