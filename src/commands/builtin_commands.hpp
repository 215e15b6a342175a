#pragma once
// The bodies the dispatcher carries itself: open_website, and the two
// notification commands over notifications::State.
#include "commands/dispatcher.hpp"

namespace corvane::commands {

Answer open_website_body(CommandContext& ctx);
Answer notifications_state_body(CommandContext& ctx);
Answer notifications_save_body(CommandContext& ctx);

// Reads the `settings` argument of notifications_save (either JSON form).
Result<std::any> read_settings_record(const json& value);

inline constexpr std::string_view kInvalidRegionSelection = "Invalid region selection";

}  // namespace corvane::commands
