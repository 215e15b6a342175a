#pragma once
// The per-user key of the protected files, from the first place that has it:
//  1. the key file, when present: the user's own regular file, mode 0600,
//     exactly 32 bytes (anything else is refused and left alone);
//  2. the Secret Service: its item, or a new key stored there;
//  3. when no Secret Service answers: a new key file, but only while no
//     protected file exists (their key may sit in a keyring out of reach now).
// Nothing here asks the user anything.
#include <filesystem>
#include <functional>

#include "core/result.hpp"
#include "system/protection/aes_gcm.hpp"
#include "system/protection/secret_key_store.hpp"

namespace corvane::protection {

struct UserKeySource {
  std::filesystem::path key_file;
  SecretKeyStore* secrets = nullptr;        // nullptr: no Secret Service
  std::function<bool()> protected_files_exist;
};

Result<ProtectionKey> fetch_user_key(const UserKeySource& source);

}  // namespace corvane::protection
