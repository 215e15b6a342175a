#pragma once
// One request whose outcome tells where it stopped: before any reply came,
// after the reply head while the body was read, at the body cap, or complete.
// The service clients word these stages as different sentences.
#include <cstddef>
#include <string>

#include "net/http_client.hpp"

namespace corvane {

struct StagedReply {
  enum class Stage {
    NoReply,     // refused before sending, not connected, timed out or broken before the head
    BodyFailed,  // the head came, the body broke off or timed out
    TooLarge,    // the body went past the cap
    Complete,
  };
  Stage stage = Stage::NoReply;
  long status = 0;  // known from BodyFailed on; for TooLarge when the head came
  bool head_seen = false;
  std::string body;

  bool success() const { return status >= 200 && status <= 299; }
};

StagedReply send_staged(const HttpClient& client, const HttpRequest& request, std::size_t body_cap);

}  // namespace corvane
