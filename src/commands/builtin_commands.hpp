#pragma once
// The one body the dispatcher carries itself: open_website.
#include "commands/dispatcher.hpp"

namespace corvane::commands {

Answer open_website_body(CommandContext& ctx);

}  // namespace corvane::commands
