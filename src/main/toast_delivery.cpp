// Set-up step of desktop notifications, and what a click on one does.
#include <memory>
#include <string>

#include "main/subsystems.hpp"
#include "notifications/state.hpp"
#include "notifications/toast_sink.hpp"
#include "platform/notifications/dbus_toast_sink.hpp"
#include "core/script_value.hpp"
#include "shell/sections.hpp"

namespace corvane::subsystems {

void open_notification_target(shell::App& app, const json& target) {
  // A Pulse click needs the sign-in and relay generation checks, which are
  // not wired here yet: it does nothing rather than open a stale Pulse.
  if (target.is_object() && target.contains("kind") && target["kind"] == "pulse") return;
  const std::string section = "pulse";
  shell::focus_window(app, &section);
  shell::DesktopShell& desktop = app.shell();
  if (desktop.has_webview("pulse")) {
    (void)desktop.evaluate_script(
        "pulse", "window.cvNotificationTarget=" + script_value(target) +
                     ";window.dispatchEvent(new CustomEvent('cv-notification-target',"
                     "{detail:window.cvNotificationTarget}));");
  }
}

void manage_toast_sink(shell::App& app, const std::string& bus_address) {
  std::weak_ptr<notifications::State> notices = app.try_state<notifications::State>();
  shell::App* owner = &app;  // the application outlives the sink it manages
  platform::ToastEvents events;
  events.failed = [notices](const std::string& id, const std::string& failure) {
    if (auto state = notices.lock()) notifications::record_delivery_failure(*state, id, failure);
  };
  events.activated = [owner](const json& target) {
    owner->shell().post([owner, target] { open_notification_target(*owner, target); });
  };
  platform::ToastServerOptions options{bus_address, app.identity().product_name, app.identity().identifier,
                                       app.identity().identifier};
  app.manage<notifications::ToastSink>(platform::DbusToastSink::create(std::move(options), std::move(events)));
}

}  // namespace corvane::subsystems
