/*
 * Both functions work on a descriptor instead of a path, so the type check, the hash and later use
 * concern the same open file even if the path is replaced meanwhile. Failures leave early, with an
 * empty optional or with the read_failed outcome that a FileDigest starts with.
 */
#include "process/verified_file.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "core/random_token.hpp"

namespace corvane::process {

std::optional<UniqueFd> open_for_verification(const std::filesystem::path& path) {
  // O_NOCTTY and O_NONBLOCK keep a FIFO or device planted at the path from
  // blocking or taking over our terminal before the type check refuses it.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) return std::nullopt;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // Non-blocking mode was only wanted for the open itself; it is cleared here, with the other
  // status flags kept, so that later users get an ordinary descriptor.
  int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return std::nullopt;
  return fd;
}

FileDigest sha256_of_descriptor(int fd, std::optional<std::uint64_t> max_bytes) {
  FileDigest out;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return out;

  std::vector<unsigned char> buffer(65'536);
  std::uint64_t offset = 0;
  for (;;) {
    std::size_t want = buffer.size();
    // Asks for one byte past the limit to tell a full file from a longer one: with a limit of 10,
    // a 10-byte file ends normally, while an eleventh byte gives too_large.
    if (max_bytes && *max_bytes + 1 - offset < want) want = static_cast<std::size_t>(*max_bytes + 1 - offset);
    ssize_t n = ::pread(fd, buffer.data(), want, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return out;
    }
    if (n == 0) break;
    offset += static_cast<std::uint64_t>(n);
    if (max_bytes && offset > *max_bytes) {
      out.outcome = FileDigest::Outcome::too_large;
      return out;
    }
    if (EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<std::size_t>(n)) != 1) return out;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return out;
  out.sha256_hex = to_hex(digest, length);
  out.outcome = FileDigest::Outcome::ok;
  return out;
}

}  // namespace corvane::process
