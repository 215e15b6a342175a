#pragma once
// SHA-256 (OpenSSL) of bytes given at once or in pieces, as 64 lower-case
// hex digits.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  // False once the digest failed; later pieces are ignored.
  bool update(const void* data, std::size_t size);
  // The digest of every piece so far; nothing when any step failed.
  std::optional<std::string> finish_hex();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
  bool failed_ = false;
};

// The digest of bytes; empty only when the library fails.
std::string sha256_hex(std::string_view bytes);

}  // namespace corvane
