#pragma once
// The miner executable is copied into a sealed memory file while it is
// hashed, and that copy is what is executed, so no change to the file after
// the check (in place or by rename) can run.
#include <filesystem>
#include <string_view>

#include "core/result.hpp"
#include "system/process/unique_fd.hpp"

namespace corvane::mining {

// Opens the file read-only (it must exist, be a regular file and not be open
// for writing anywhere), copies and checks it, and returns the sealed copy
// (close-on-exec). Errors: "Miner binary unavailable", or those of
// verify_miner_binary. No descriptor stays open on failure.
Result<process::UniqueFd> open_verified_miner(const std::filesystem::path& path, std::string_view digest);

// SHA-256 of the whole file from offset 0, read with pread in 64 KiB pieces so
// the caller's descriptor and its position stay as they were. Errors: "Cannot
// verify miner", "Miner integrity check failed".
Status verify_miner_binary(int fd, std::string_view digest);

}  // namespace corvane::mining
