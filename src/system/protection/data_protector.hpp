#pragma once
// Data protection for files that must open only for the user who wrote them:
// authenticated encryption under a per-user key, with caller-chosen entropy
// bound in as associated data.
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace corvane::protection {

class DataProtector {
 public:
  virtual ~DataProtector() = default;
  // Fetches the key unless it is already held. May block (files, D-Bus).
  virtual Status prepare() = 0;
  // Never fetches: fails when prepare() has not succeeded yet.
  virtual Result<std::string> protect(std::string_view plain, std::string_view entropy) = 0;
  // Fetches the key first when needed. Fails for another key, another
  // entropy and any changed byte.
  virtual Result<std::string> unprotect(std::string_view blob, std::string_view entropy) = 0;
};

}  // namespace corvane::protection
