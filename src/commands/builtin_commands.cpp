#include "commands/builtin_commands.hpp"

#include "commands/failures.hpp"
#include "notifications/state.hpp"

namespace corvane::commands {

namespace {

bool valid_region(const std::string& code) {
  return code.size() == 2 && code[0] >= 'A' && code[0] <= 'Z' && code[1] >= 'A' && code[1] <= 'Z';
}

}  // namespace

Answer open_website_body(CommandContext& ctx) {
  if (Status st = guard_command_window(*ctx.caller, WindowMode::Mining, ctx.app->origins()); !st.ok())
    return value_error_result(st.error());
  if (Status st = ctx.app->switch_section("main"); !st.ok()) return value_error_result(st.error());
  return json(nullptr);
}

Answer notifications_state_body(CommandContext& ctx) {
  if (Status st = guard_notifications_window(*ctx.caller, ctx.app->origins()); !st.ok())
    return value_error_result(st.error());
  auto state = ctx.app->try_state<notifications::State>();
  if (!state) return value_error_result(notifications::kSettingsUnavailable);
  auto store = state->store().lock();
  if (store.poisoned()) return value_error_result(notifications::kSettingsUnavailable);
  json history = json::array();
  for (const notifications::Notice& n : store->history) history.push_back(json(notice_to_value(n)));
  json reply = json::object();
  reply["settings"] = json(notifications::settings_to_value(store->settings));
  reply["history"] = std::move(history);
  return reply;
}

Result<std::any> read_settings_record(const json& value) {
  auto settings = notifications::settings_from_value(value);
  if (!settings.ok()) return fail(settings.error());
  return std::any(std::move(*settings));
}

Answer notifications_save_body(CommandContext& ctx) {
  const auto& settings = ctx.args.record<notifications::Settings>("settings");
  if (Status st = guard_notifications_window(*ctx.caller, ctx.app->origins()); !st.ok())
    return value_error_result(st.error());
  const std::size_t limit = ctx.app->settings().notifications.region_limit;
  if (settings.regions.size() > limit) return value_error_result(kInvalidRegionSelection);
  for (const std::string& code : settings.regions)
    if (!valid_region(code)) return value_error_result(kInvalidRegionSelection);
  auto state = ctx.app->try_state<notifications::State>();
  if (!state) return value_error_result(notifications::kSettingsUnavailable);
  auto store = state->store().lock();
  if (store.poisoned()) return value_error_result(notifications::kSettingsUnavailable);
  store->settings = settings;
  if (Status st = notifications::save_notifications(state->path(), *store); !st.ok())
    return value_error_result(st.error());
  return json(nullptr);
}

}  // namespace corvane::commands
