#include "system/protection/aes_gcm.hpp"

#include <openssl/evp.h>

#include <climits>
#include <memory>
#include <stdexcept>

#include "core/random_token.hpp"

namespace corvane::protection {

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext new_context() {
  CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!ctx) throw std::bad_alloc();
  return ctx;
}

const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

bool fits_int(std::size_t n) { return n <= static_cast<std::size_t>(INT_MAX); }

}  // namespace

std::string aes_gcm_seal(const ProtectionKey& key, std::string_view plain, std::string_view associated) {
  if (!fits_int(plain.size()) || !fits_int(associated.size())) throw std::length_error("too long to seal");
  std::string out(kGcmNonceBytes + plain.size() + kGcmTagBytes, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  random_bytes(o, kGcmNonceBytes);
  CipherContext ctx = new_context();
  int n = 0;
  bool ok = EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), o) == 1 &&
            EVP_EncryptUpdate(ctx.get(), nullptr, &n, bytes(associated), static_cast<int>(associated.size())) == 1 &&
            EVP_EncryptUpdate(ctx.get(), o + kGcmNonceBytes, &n, bytes(plain), static_cast<int>(plain.size())) == 1 &&
            EVP_EncryptFinal_ex(ctx.get(), o + kGcmNonceBytes + n, &n) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kGcmTagBytes),
                                o + kGcmNonceBytes + plain.size()) == 1;
  if (!ok) throw std::runtime_error("AES-GCM encryption failed");
  return out;
}

std::optional<std::string> aes_gcm_open(const ProtectionKey& key, std::string_view blob, std::string_view associated) {
  if (blob.size() < kGcmNonceBytes + kGcmTagBytes) return std::nullopt;
  if (!fits_int(blob.size()) || !fits_int(associated.size())) return std::nullopt;
  const std::size_t length = blob.size() - kGcmNonceBytes - kGcmTagBytes;
  const unsigned char* in = bytes(blob);
  std::string out(length, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  unsigned char tag[kGcmTagBytes];
  std::copy(in + kGcmNonceBytes + length, in + blob.size(), tag);
  CipherContext ctx = new_context();
  int n = 0;
  bool ok = EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), in) == 1 &&
            EVP_DecryptUpdate(ctx.get(), nullptr, &n, bytes(associated), static_cast<int>(associated.size())) == 1 &&
            EVP_DecryptUpdate(ctx.get(), o, &n, in + kGcmNonceBytes, static_cast<int>(length)) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kGcmTagBytes), tag) == 1 &&
            EVP_DecryptFinal_ex(ctx.get(), o + n, &n) == 1;
  if (!ok) return std::nullopt;
  return out;
}

}  // namespace corvane::protection
