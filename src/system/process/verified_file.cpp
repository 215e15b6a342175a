#include "system/process/verified_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "core/sha256.hpp"
#include "core/descriptor_io.hpp"

namespace corvane::process {

std::optional<UniqueFd> open_for_verification(const std::filesystem::path& path) {
  // O_NOCTTY and O_NONBLOCK keep a FIFO or device planted at the path from
  // blocking or taking over our terminal before the type check refuses it.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) return std::nullopt;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return std::nullopt;
  return fd;
}

namespace {

// Reads the file from offset 0 in 64 KiB pieces, hands each piece to also
// (which may refuse it) and hashes it.
template <class Also>
FileDigest hash_pieces(int fd, std::optional<std::uint64_t> max_bytes, Also&& also) {
  FileDigest out;
  Sha256 hash;

  std::vector<unsigned char> buffer(65'536);
  std::uint64_t offset = 0;
  for (;;) {
    std::size_t want = buffer.size();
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
    if (!also(buffer.data(), static_cast<std::size_t>(n))) return out;
    if (!hash.update(buffer.data(), static_cast<std::size_t>(n))) return out;
  }
  auto hex = hash.finish_hex();
  if (!hex) return out;
  out.sha256_hex = std::move(*hex);
  out.outcome = FileDigest::Outcome::ok;
  return out;
}

}  // namespace

FileDigest sha256_of_descriptor(int fd, std::optional<std::uint64_t> max_bytes) {
  return hash_pieces(fd, max_bytes, [](const unsigned char*, std::size_t) { return true; });
}

SealedCopy sealed_copy_of_descriptor(int fd, std::optional<std::uint64_t> max_bytes) {
  SealedCopy out;
  UniqueFd copy(::memfd_create("verified-program", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!copy) return out;
  out.digest = hash_pieces(fd, max_bytes, [&](const unsigned char* data, std::size_t size) {
    return write_all(copy.get(), data, size);
  });
  if (out.digest.outcome != FileDigest::Outcome::ok) return out;
  if (::fcntl(copy.get(), F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0) {
    out.digest = FileDigest{};
    return out;
  }
  // exec refuses a file that is open for writing anywhere, this descriptor too.
  UniqueFd read_only(::open(("/proc/self/fd/" + std::to_string(copy.get())).c_str(), O_RDONLY | O_CLOEXEC));
  if (!read_only) {
    out.digest = FileDigest{};
    return out;
  }
  out.copy = std::move(read_only);
  return out;
}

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

VerifiedProgram open_verified_program(const std::filesystem::path& path, std::string_view sha256_hex,
                                      std::optional<std::uint64_t> max_bytes, OpenWriters writers) {
  using Outcome = VerifiedProgram::Outcome;
  VerifiedProgram out;
  auto file = open_for_verification(path);
  if (!file) return out;
  if (writers == OpenWriters::refused && open_for_writing_elsewhere(file->get())) return out;
  // A writer that opens the file after this could change it before the
  // launch; the sealed copy is what was hashed, and is what runs.
  auto sealed = sealed_copy_of_descriptor(file->get(), max_bytes);
  switch (sealed.digest.outcome) {
    case FileDigest::Outcome::read_failed:
      out.outcome = Outcome::read_failed;
      return out;
    case FileDigest::Outcome::too_large:
      out.outcome = Outcome::too_large;
      return out;
    case FileDigest::Outcome::ok:
      break;
  }
  if (sealed.digest.sha256_hex != sha256_hex) {
    out.outcome = Outcome::mismatch;
    return out;
  }
  out.outcome = Outcome::ok;
  out.copy = std::move(sealed.copy);
  return out;
}

}  // namespace corvane::process
