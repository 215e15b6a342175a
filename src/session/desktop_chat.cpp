/*
 * Forwards one chat action from a page to the service and hands the service's JSON back. The
 * command handler resolves the caller's session token, moves the blocking HTTP exchange to a
 * worker, and resolves the token again before answering. The reply is delivered only if both
 * tokens match. A shared holder owns the responder while the work runs, so a worker that stops
 * early still produces a rejection.
 */
#include "session/desktop_chat.hpp"

#include "commands/encoded_answer.hpp"
#include "commands/guards.hpp"
#include "net/staged_exchange.hpp"
#include "session/passkey_session.hpp"

namespace corvane::session {

namespace {
Error text(std::string_view sentence) { return fail(std::string(sentence)); }

// Accepts 1 to 15 ASCII digits. The id is pasted into a URL path, so a slash, query mark or escape
// must not get through: "42" passes, "4/2" and a 16-digit id fail.
bool is_member_id(const std::optional<std::string>& id) {
  if (!id || id->empty() || id->size() > 15) return false;
  return id->find_first_not_of("0123456789") == std::string::npos;
}

json text_or_null(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }

// Rejects the call with "Chat unavailable" when the blocking work ends
// without answering.
struct PendingChat {
  explicit PendingChat(commands::Responder r) : responder(std::move(r)) {}
  // A copy would bring a second destructor that could reject the same call, so the holder is
  // shared by pointer instead.
  PendingChat(const PendingChat&) = delete;
  PendingChat& operator=(const PendingChat&) = delete;
  ~PendingChat() {
    if (responder.pending()) responder.reject(std::string(kChatUnavailable));
  }
  commands::Responder responder;
};
}  // namespace

Result<std::string> check_chat_session(shell::App& app, const commands::CallerView& caller) {
  // The window guard comes before the cookie read, so a caller it refuses never has its cookies
  // looked up.
  auto guard = commands::guard_command_window(caller, commands::WindowMode::Website, app.origins());
  if (!guard.ok()) return fail(guard.error());
  auto cookies = app.shell().cookies(caller.label(), cookie_url(app.settings()));
  if (!cookies.ok()) return text(kSessionUnavailable);
  auto token = first_valid_token(*cookies);
  if (!token) return text(kPleaseSignInAgain);
  return *token;
}

Result<json> chat_request(const Settings& settings, const std::string& token, const ChatArgs& args) {
  const PulseSettings& pulse = settings.pulse;
  const net::HttpClient client(settings.http, net::HttpClientOptions{.connect_timeout = pulse.chat_timeout,
                                                           .total_timeout = pulse.chat_timeout,
                                                           .https_only = true,
                                                           .accept_compressed = false});
  const std::string base = settings.service.base_url + pulse.chat_path;
  net::HttpRequest request;
  if (args.action == "read") {
    request = net::HttpRequest::get(base);
  } else if (args.action == "send") {
    request = net::HttpRequest{"POST", base, {}, std::nullopt};
    ordered_json body;
    // Both keys are written even when absent, so a bare send has the body
    // {"requestId":null,"text":null}.
    body["requestId"] = text_or_null(args.request_id);
    body["text"] = text_or_null(args.text);
    request.body = body.dump();
  } else if (args.action == "member" || args.action == "profile") {
    if (!is_member_id(args.id)) return text(kInvalidMember);
    // The action is one of two literals here, so it can be used as a path segment: "member" with
    // id "42" requests base + "/member/42".
    request = net::HttpRequest::get(base + "/" + args.action + "/" + *args.id);
  } else if (args.action == "presence") {
    request = net::HttpRequest{"POST", base + "/presence", {}, std::string("{}")};
  } else {
    return text(kInvalidChatAction);
  }
  if (request.body) request.headers.emplace_back("Content-Type", "application/json");
  request.headers.emplace_back("X-CV-Desktop-Chat", "1");
  request.headers.emplace_back("Cookie", std::string(kSessionCookie) + "=" + token);

  net::StagedReply reply = net::send_staged(client, request, pulse.chat_reply_cap);
  switch (reply.stage) {
    case net::StagedReply::Stage::NoReply:
    case net::StagedReply::Stage::HeadRefused:  // no head check is asked for here
      return text(kChatConnectionUnavailable);
    case net::StagedReply::Stage::BodyFailed: return text(kChatResponseUnavailable);
    case net::StagedReply::Stage::TooLarge: return text(kChatResponseTooLarge);
    case net::StagedReply::Stage::Complete: break;
  }
  // Parsed before the status is considered, because a failed reply may carry a JSON error; a body
  // that isn't strict JSON ends as "Chat unavailable" whatever the status.
  auto value = parse_strict_json(reply.body);
  if (!value.ok()) return text(kChatUnavailable);
  if (reply.success()) {
    // Passed on as the service wrote it, member order included.
    auto ordered = parse_strict_ordered_json(reply.body);
    if (!ordered.ok()) return text(kChatUnavailable);
    return commands::encoded_answer(*ordered);
  }
  if (value->is_object()) {
    auto error = value->find("error");
    // A failed reply with {"error":"Too long"} rejects with "Too long", while {"error":5} falls
    // through to the general sentence.
    if (error != value->end() && error->is_string()) return fail(error->get<std::string>());
  }
  return text(kChatUnavailable);
}

void install_chat_command(commands::Dispatcher& dispatcher, std::weak_ptr<shell::App> app) {
  // The weak pointer keeps the registered command from extending the app's lifetime.
  dispatcher.install_async("desktop_chat", [app](commands::CommandContext ctx, commands::Responder responder) {
    auto shell_app = app.lock();
    if (!shell_app) return responder.reject(std::string(kChatUnavailable));
    auto token = check_chat_session(*shell_app, *ctx.caller);
    if (!token.ok()) return responder.reject(token.error());
    ChatArgs args{ctx.args.text("action"), ctx.args.optional_text("id"), ctx.args.optional_text("text"),
                  ctx.args.optional_text("requestId")};
    // The responder is moved away here, so later code must reach it through pending.
    auto pending = std::make_shared<PendingChat>(std::move(responder));
    ctx.app->spawn_blocking([app, caller = ctx.caller, sent = *token, args = std::move(args), pending] {
      auto shell_app = app.lock();
      if (!shell_app) return;  // the pending reply rejects
      Result<json> reply = text(kChatUnavailable);
      try {
        reply = chat_request(shell_app->settings(), sent, args);
      } catch (...) {
        // Leaving without a reply is enough: releasing the last reference to pending rejects the
        // call.
        return;
      }
      if (!reply.ok()) return pending->responder.reject(reply.error());
      // The answer belongs to the session it was asked with, and to no other.
      auto now = check_chat_session(*shell_app, *caller);
      if (!now.ok()) return pending->responder.reject(now.error());
      // If the request went out with token A and the cookie now holds token B, A's reply is
      // dropped.
      if (*now != sent) return pending->responder.reject(std::string(kSessionChanged));
      pending->responder.answer(std::move(reply));
    });
  });
}

}  // namespace corvane::session
