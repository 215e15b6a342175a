#pragma once
// The website's desktop chat: the page in "main" calls desktop_chat, and the
// native side forwards a small set of actions to the service with the
// passkey session of the calling view, passing the service's JSON back.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "commands/call.hpp"
#include "commands/dispatcher.hpp"
#include "core/result.hpp"
#include "core/settings.hpp"
#include "core/strict_json.hpp"
#include "shell/app.hpp"

namespace corvane::session {

inline constexpr std::string_view kPleaseSignInAgain = "Please sign in again.";
inline constexpr std::string_view kChatUnavailable = "Chat unavailable";
inline constexpr std::string_view kInvalidChatAction = "Invalid chat action";
inline constexpr std::string_view kInvalidMember = "Invalid member";
inline constexpr std::string_view kChatConnectionUnavailable = "Chat connection unavailable";
inline constexpr std::string_view kChatResponseUnavailable = "Chat response unavailable";
inline constexpr std::string_view kChatResponseTooLarge = "Chat response too large";

struct ChatArgs {
  std::string action;
  std::optional<std::string> id, text, request_id;
};

// The session token of the calling view: "main" on the service's origin.
Result<std::string> check_chat_session(shell::App& app, const commands::CallerView& caller);

// One request of the action to the service. Blocking.
Result<json> chat_request(const Settings& settings, const std::string& token, const ChatArgs& args);

void install_chat_command(commands::Dispatcher& dispatcher, std::weak_ptr<shell::App> app);

}  // namespace corvane::session
