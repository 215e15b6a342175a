/*
 * Turns the outcomes of the process layer's hashing into the error texts that miner callers see.
 * One function returns the copy made during the check, the other only judges a descriptor.
 */
#include "mining/verified_binary.hpp"

#include "system/process/verified_file.hpp"

namespace corvane::mining {

Result<process::UniqueFd> open_verified_miner(const std::filesystem::path& path, std::string_view digest) {
  using Outcome = process::VerifiedProgram::Outcome;
  auto checked = process::open_verified_program(path, digest, std::nullopt, process::OpenWriters::refused);
  switch (checked.outcome) {
    case Outcome::ok:
      return std::move(checked.copy);
    case Outcome::unavailable:
      return fail("Miner binary unavailable");
    case Outcome::read_failed:
    case Outcome::too_large:
      return fail("Cannot verify miner");
    case Outcome::mismatch:
      // Leads to the refusal below, which also catches any outcome not listed here.
      break;
  }
  return fail("Miner integrity check failed");
}

Status verify_miner_binary(int fd, std::string_view digest) {
  auto hashed = process::sha256_of_descriptor(fd);
  if (hashed.outcome != process::FileDigest::Outcome::ok) return fail("Cannot verify miner");
  // The match is exact, letter case included.
  if (hashed.sha256_hex != digest) return fail("Miner integrity check failed");
  return {};
}

}  // namespace corvane::mining
