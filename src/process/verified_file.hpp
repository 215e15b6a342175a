#pragma once
// Opening a program file for checking, and hashing it through the very
// descriptor that will later be executed.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "process/unique_fd.hpp"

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

}  // namespace corvane::process
