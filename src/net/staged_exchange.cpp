#include "net/staged_exchange.hpp"

namespace corvane::net {

StagedReply send_staged(const HttpClient& client, const HttpRequest& request, std::size_t body_cap) {
  return send_staged(client, request, body_cap, {});
}

StagedReply send_staged(const HttpClient& client, const HttpRequest& request, std::size_t body_cap,
                        const HeadCheck& accept_head) {
  StagedReply out;
  bool refused = false;
  HttpStreamHandler handler;
  handler.on_head = [&](const HttpReplyHead& head) {
    out.head_seen = true;
    out.status = head.status;
    out.headers = head.headers;
    if (accept_head && !accept_head(head)) refused = true;
    return !refused;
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
  const bool too_large = result.error().kind == HttpErrorKind::BodyTooLarge;
  // A declared length over the cap ends the head where that field stood, so
  // only its status is sure: a refusal then counts for a status outside 2xx.
  if (refused && (!too_large || !out.success())) {
    out.stage = StagedReply::Stage::HeadRefused;
  } else if (too_large) {
    out.stage = StagedReply::Stage::TooLarge;
  } else {
    out.stage = out.head_seen ? StagedReply::Stage::BodyFailed : StagedReply::Stage::NoReply;
  }
  return out;
}

}  // namespace corvane::net
