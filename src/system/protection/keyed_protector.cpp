#include "system/protection/keyed_protector.hpp"

namespace corvane::protection {

std::optional<ProtectionKey> KeyedProtector::held() {
  std::lock_guard<std::mutex> l(mutex_);
  return key_;
}

Status KeyedProtector::prepare() {
  if (held()) return {};
  std::lock_guard<std::mutex> one(fetching_);
  if (held()) return {};
  auto key = fetch_();
  if (!key) return fail(key.error());
  std::lock_guard<std::mutex> l(mutex_);
  key_ = *key;
  return {};
}

Result<std::string> KeyedProtector::protect(std::string_view plain, std::string_view entropy) {
  auto key = held();
  if (!key) return fail("no protection key fetched yet");
  return aes_gcm_seal(*key, plain, entropy);
}

Result<std::string> KeyedProtector::unprotect(std::string_view blob, std::string_view entropy) {
  if (auto ready = prepare(); !ready) return fail(ready.error());
  auto plain = aes_gcm_open(*held(), blob, entropy);
  if (!plain) return fail("the data does not open with this key");
  return std::move(*plain);
}

}  // namespace corvane::protection
