#include "net/staged_exchange.hpp"

namespace corvane {

StagedReply send_staged(const HttpClient& client, const HttpRequest& request, std::size_t body_cap) {
  StagedReply out;
  HttpStreamHandler handler;
  handler.on_head = [&](const HttpReplyHead& head) {
    out.head_seen = true;
    out.status = head.status;
    return true;
  };
  handler.on_data = [&](std::string_view chunk) {
    out.body.append(chunk);
    return true;
  };
  auto result = client.stream(request, body_cap, handler);
  if (result.ok()) {
    out.status = result->status;
    out.head_seen = true;
    out.stage = StagedReply::Stage::Complete;
    return out;
  }
  if (result.error().kind == HttpErrorKind::BodyTooLarge) {
    out.stage = StagedReply::Stage::TooLarge;
  } else {
    out.stage = out.head_seen ? StagedReply::Stage::BodyFailed : StagedReply::Stage::NoReply;
  }
  return out;
}

}  // namespace corvane
