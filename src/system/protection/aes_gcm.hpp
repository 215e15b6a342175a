#pragma once
// AES-256-GCM in the one layout that the protected files use:
// 12-byte random nonce, ciphertext, 16-byte tag.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::protection {

using ProtectionKey = std::array<unsigned char, 32>;

inline constexpr std::size_t kGcmNonceBytes = 12;
inline constexpr std::size_t kGcmTagBytes = 16;

std::string aes_gcm_seal(const ProtectionKey& key, std::string_view plain, std::string_view associated);
// Nothing when the blob is too short or fails authentication.
std::optional<std::string> aes_gcm_open(const ProtectionKey& key, std::string_view blob, std::string_view associated);

}  // namespace corvane::protection
