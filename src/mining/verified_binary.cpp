#include "mining/verified_binary.hpp"

#include <fcntl.h>

#include <cerrno>

#include "system/process/verified_file.hpp"

namespace corvane::mining {

namespace {

// A read lease is refused while any process holds the file open for writing;
// taken and dropped at once, it tells whether a writer is present.
bool open_for_writing_elsewhere(int fd) {
  if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    return false;
  }
  // Only EAGAIN means a writer; a file system without leases (or a file we
  // do not own) cannot tell us, and the hash still guards the content.
  return errno == EAGAIN;
}

}  // namespace

Result<process::UniqueFd> open_verified_miner(const std::filesystem::path& path, std::string_view digest) {
  auto file = process::open_for_verification(path);
  if (!file) return fail("Miner binary unavailable");
  if (open_for_writing_elsewhere(file->get())) return fail("Miner binary unavailable");
  // A writer that opens the file after this check could change it before the
  // launch; the sealed copy is what was hashed, and is what runs.
  auto sealed = process::sealed_copy_of_descriptor(file->get());
  if (sealed.digest.outcome != process::FileDigest::Outcome::ok) return fail("Cannot verify miner");
  if (sealed.digest.sha256_hex != digest) return fail("Miner integrity check failed");
  return std::move(sealed.copy);
}

Status verify_miner_binary(int fd, std::string_view digest) {
  auto hashed = process::sha256_of_descriptor(fd);
  if (hashed.outcome != process::FileDigest::Outcome::ok) return fail("Cannot verify miner");
  if (hashed.sha256_hex != digest) return fail("Miner integrity check failed");
  return {};
}

}  // namespace corvane::mining
