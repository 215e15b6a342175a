/*
 * Carries out open_website: the caller must pass the mining window guard before the section
 * switches to main, and success answers JSON null.
 */
#include "commands/builtin_commands.hpp"

#include "commands/failures.hpp"

namespace corvane::commands {

Answer open_website_body(CommandContext& ctx) {
  if (Status st = guard_command_window(*ctx.caller, WindowMode::Mining, ctx.app->origins()); !st.ok())
    return value_error_result(st.error());
  if (Status st = ctx.app->switch_section("main"); !st.ok()) return value_error_result(st.error());
  return json(nullptr);
}

}  // namespace corvane::commands
