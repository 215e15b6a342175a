#pragma once
// Installs the bodies of the notification commands into the dispatcher:
// notifications_state and notifications_save, both over notifications::State.
#include <any>
#include <string_view>

#include "commands/dispatcher.hpp"

namespace corvane::notifications {

inline constexpr std::string_view kInvalidRegionSelection = "Invalid region selection";

commands::Answer notifications_state_body(commands::CommandContext& ctx);
// Answers when the store's write is over (see save_notifications).
void notifications_save_body(commands::CommandContext ctx, commands::Responder responder);

// Reads the `settings` argument of notifications_save (either JSON form).
Result<std::any> read_settings_record(const json& value);

// The bodies reach notifications::State through the application.
void install_notification_commands(commands::Dispatcher& dispatcher);

}  // namespace corvane::notifications
