#pragma once
// One request whose outcome tells where it stopped: before any reply came,
// after the reply head while the body was read, at the body cap, or complete.
// The service clients word these stages as different sentences.
#include <cstddef>
#include <functional>
#include <string>

#include "net/http_client.hpp"

namespace corvane::net {

struct StagedReply {
  enum class Stage {
    NoReply,     // refused before sending, not connected, timed out or broken before the head
    HeadRefused, // the caller's head check said no; no body byte was read
    BodyFailed,  // the head came, the body broke off or timed out
    TooLarge,    // the body went past the cap
    Complete,
  };
  Stage stage = Stage::NoReply;
  long status = 0;  // known from BodyFailed on; for TooLarge when the head came
  bool head_seen = false;
  HttpHeaders headers;  // of the final head, once seen
  std::string body;

  bool success() const { return status >= 200 && status <= 299; }
};

StagedReply send_staged(const HttpClient& client, const HttpRequest& request, std::size_t body_cap);

// The same, with the head judged before any body byte: when `accept_head`
// says no, the transfer stops there (HeadRefused), so a refused status or
// type is told apart from what its body would have done.
using HeadCheck = std::function<bool(const HttpReplyHead&)>;
StagedReply send_staged(const HttpClient& client, const HttpRequest& request, std::size_t body_cap,
                        const HeadCheck& accept_head);

}  // namespace corvane::net
