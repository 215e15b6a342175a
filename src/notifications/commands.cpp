/*
 * Serves two notification commands: one returns the settings and history, the other replaces the
 * settings and saves the store. Both check the calling window before they touch the state, then
 * lock the store, and give the same refusal when the state is absent or the store is poisoned. The
 * read answers directly, while the save answers through its Responder once the write has reported.
 */
#include "notifications/commands.hpp"

#include <memory>
#include <string>

#include "commands/failures.hpp"
#include "commands/guards.hpp"
#include "notifications/state.hpp"

namespace corvane::notifications {

namespace {

using commands::Answer;
using commands::CommandContext;
using commands::Responder;

// Checks the form only: "DE" passes, "de" and "DEU" do not.
bool valid_region(const std::string& code) {
  return code.size() == 2 && code[0] >= 'A' && code[0] <= 'Z' && code[1] >= 'A' && code[1] <= 'Z';
}

}  // namespace

Answer notifications_state_body(CommandContext& ctx) {
  if (Status st = commands::guard_notifications_window(*ctx.caller, ctx.app->origins()); !st.ok())
    return commands::value_error_result(st.error());
  auto state = ctx.app->try_state<State>();
  if (!state) return commands::value_error_result(kSettingsUnavailable);
  auto store = state->store().lock();
  if (store.poisoned()) return commands::value_error_result(kSettingsUnavailable);
  json history = json::array();
  for (const Notice& n : store->history) history.push_back(json(notice_to_value(n)));
  json reply = json::object();
  reply["settings"] = json(settings_to_value(store->settings));
  reply["history"] = std::move(history);
  return reply;
}

// The std::any must hold a Settings, because the save body asks for record<Settings>.
Result<std::any> read_settings_record(const json& value) {
  auto settings = settings_from_value(value);
  if (!settings.ok()) return fail(settings.error());
  return std::any(std::move(*settings));
}

void notifications_save_body(CommandContext ctx, Responder responder) {
  const auto& settings = ctx.args.record<Settings>("settings");
  if (Status st = commands::guard_notifications_window(*ctx.caller, ctx.app->origins()); !st.ok())
    return responder.reject(st.error());
  // The whole selection is checked before the store is locked, so a refused one changes nothing.
  // An empty selection passes.
  const std::size_t limit = ctx.app->settings().notifications.region_limit;
  if (settings.regions.size() > limit) return responder.reject(std::string(kInvalidRegionSelection));
  for (const std::string& code : settings.regions)
    if (!valid_region(code)) return responder.reject(std::string(kInvalidRegionSelection));
  auto state = ctx.app->try_state<State>();
  if (!state) return responder.reject(std::string(kSettingsUnavailable));
  // Held until the function returns, because save_notifications may replace *store with the merged
  // result when the write runs at once.
  auto store = state->store().lock();
  if (store.poisoned()) return responder.reject(std::string(kSettingsUnavailable));
  // Set before the write and kept in memory if it fails. A later save still carries the change,
  // since a failed write does not move the merge base.
  store->settings = settings;
  // Answered once the write is over: a write that waits for another copy's
  // lock answers from the queue's worker, so the window's thread never waits.
  auto reply = std::make_shared<Responder>(std::move(responder));
  save_notifications(state->file(), *store, [reply](Status written) {
    if (written.ok()) reply->resolve(json(nullptr));
    else reply->reject(written.error());
  });
}

void install_notification_commands(commands::Dispatcher& dispatcher) {
  dispatcher.install("notifications_state", notifications_state_body);
  dispatcher.install_async("notifications_save", notifications_save_body, read_settings_record);
}

}  // namespace corvane::notifications
