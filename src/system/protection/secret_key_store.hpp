#pragma once
// Where the per-user key lives when a Secret Service answers.
#include "system/protection/aes_gcm.hpp"

namespace corvane::protection {

class SecretKeyStore {
 public:
  enum class Lookup {
    Found,        // the key was read
    Missing,      // the service answers and holds no key
    Unreachable,  // no bus, nobody owns the service, or its keyring is locked
  };
  virtual ~SecretKeyStore() = default;
  virtual Lookup lookup(ProtectionKey& key) = 0;
  // False when the key could not be stored without asking the user.
  virtual bool store(const ProtectionKey& key) = 0;
};

}  // namespace corvane::protection
