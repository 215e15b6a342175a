#pragma once
// Opening a program file for checking, hashing it, and the sealed copy of
// it that is later executed.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "system/process/unique_fd.hpp"

namespace corvane::process {

// Opens an existing regular file read-only and close-on-exec. Nothing when it
// cannot be opened or is not a regular file (callers pick their own sentence).
std::optional<UniqueFd> open_for_verification(const std::filesystem::path& path);

struct FileDigest {
  enum class Outcome { ok, read_failed, too_large };
  Outcome outcome = Outcome::read_failed;
  std::string sha256_hex;  // 64 lower-case hex digits when outcome is ok
};

// SHA-256 of the whole file behind fd, read with pread from offset 0 in
// 65,536-byte pieces, so the descriptor's own position is untouched. With
// max_bytes, a file longer than that gives too_large (at most max_bytes + 1
// bytes are read).
FileDigest sha256_of_descriptor(int fd, std::optional<std::uint64_t> max_bytes = std::nullopt);

// The file behind fd copied into a fresh memory file while it is hashed, the
// copy then sealed against every change (write, grow, shrink, new seals).
// What is hashed is exactly what the copy holds, so executing the copy runs
// the checked bytes whatever later happens to the file. The copy is open
// (close-on-exec) only when the digest's outcome is ok.
struct SealedCopy {
  FileDigest digest;
  UniqueFd copy;
};
SealedCopy sealed_copy_of_descriptor(int fd, std::optional<std::uint64_t> max_bytes = std::nullopt);

// A file some process holds open for writing may be in the middle of being
// replaced: refused counts it as unavailable.
enum class OpenWriters { allowed, refused };

struct VerifiedProgram {
  enum class Outcome { ok, unavailable, read_failed, too_large, mismatch };
  Outcome outcome = Outcome::unavailable;
  UniqueFd copy;  // the sealed copy, open (close-on-exec) only when ok
};

// The one way from a program's path and the digest it must have (lower-case
// hex) to what is executed: open_for_verification, then the sealed copy,
// then the digest compared. unavailable when it cannot be opened (or is
// open for writing and writers are refused); read_failed and too_large as
// the copy's digest gives them. No descriptor stays open unless ok.
VerifiedProgram open_verified_program(const std::filesystem::path& path, std::string_view sha256_hex,
                                      std::optional<std::uint64_t> max_bytes = std::nullopt,
                                      OpenWriters writers = OpenWriters::allowed);

}  // namespace corvane::process
