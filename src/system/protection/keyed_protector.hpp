#pragma once
// The data protector over AES-256-GCM: the key is fetched once, at the first
// prepare or unprotect, and kept for the life of the process, so that a
// protect (done under callers' locks) never waits on the key's source.
#include <functional>
#include <mutex>
#include <optional>

#include "system/protection/aes_gcm.hpp"
#include "system/protection/data_protector.hpp"

namespace corvane::protection {

// Gives the key, or the reason there is none (not kept: the next call asks again).
using KeyFetch = std::function<Result<ProtectionKey>()>;

class KeyedProtector final : public DataProtector {
 public:
  explicit KeyedProtector(KeyFetch fetch) : fetch_(std::move(fetch)) {}

  Status prepare() override;
  Result<std::string> protect(std::string_view plain, std::string_view entropy) override;
  Result<std::string> unprotect(std::string_view blob, std::string_view entropy) override;

 private:
  std::optional<ProtectionKey> held();

  KeyFetch fetch_;
  std::mutex fetching_;  // one fetch at a time
  std::mutex mutex_;     // guards key_
  std::optional<ProtectionKey> key_;
};

}  // namespace corvane::protection
