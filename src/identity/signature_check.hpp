#pragma once
// Ed25519 (RFC 8032) checks of the service's identity signatures, via libsodium,
// which also refuses keys that are not valid curve points.
#include <array>
#include <optional>
#include <string_view>

namespace corvane::identity {

using VerifyKey = std::array<unsigned char, 32>;

enum class KeyProblem { NotHex, NotAKey };

struct DecodedKey {
  std::optional<VerifyKey> key;
  KeyProblem problem = KeyProblem::NotHex;
};

// Hex of either case. Odd length or a non-hex digit: NotHex. Not 32 bytes, or
// not a valid (main-subgroup, canonical) Ed25519 point: NotAKey.
DecodedKey decode_verify_key(std::string_view hex);

// True when signature (64 raw bytes) signs message under key.
bool verify_signature(const VerifyKey& key, std::string_view signature, std::string_view message);

}  // namespace corvane::identity
