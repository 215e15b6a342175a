#include "core/sha256.hpp"

#include <openssl/evp.h>

#include "core/random_token.hpp"

namespace corvane {

struct Sha256::Context {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md{EVP_MD_CTX_new(), EVP_MD_CTX_free};
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
  failed_ = !context_->md || EVP_DigestInit_ex(context_->md.get(), EVP_sha256(), nullptr) != 1;
}

Sha256::~Sha256() = default;

bool Sha256::update(const void* data, std::size_t size) {
  if (!failed_ && EVP_DigestUpdate(context_->md.get(), data, size) != 1) failed_ = true;
  return !failed_;
}

std::optional<std::string> Sha256::finish_hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (failed_ || EVP_DigestFinal_ex(context_->md.get(), digest, &length) != 1) {
    failed_ = true;
    return std::nullopt;
  }
  failed_ = true;  // finished: a digest is taken once
  return to_hex(digest, length);
}

std::string sha256_hex(std::string_view bytes) {
  Sha256 hash;
  hash.update(bytes.data(), bytes.size());
  return hash.finish_hex().value_or(std::string());
}

}  // namespace corvane
