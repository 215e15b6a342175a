#pragma once
// The key in the Secret Service over libsecret. Only unlocked items are read
// and only an unlocked default collection is written, so nothing prompts: a
// locked keyring counts as no Secret Service at all, and so does a service
// that does not answer within the bound of each look-up or store.
#include <chrono>
#include <string>

#include "system/protection/secret_key_store.hpp"

namespace corvane::protection {

class LibsecretKeyStore final : public SecretKeyStore {
 public:
  // schema: the application identifier; label: the item's visible name.
  LibsecretKeyStore(std::string schema, std::string label, std::chrono::milliseconds bound);
  Lookup lookup(ProtectionKey& key) override;
  bool store(const ProtectionKey& key) override;

 private:
  std::string schema_;
  std::string label_;
  std::chrono::milliseconds bound_;
};

}  // namespace corvane::protection
