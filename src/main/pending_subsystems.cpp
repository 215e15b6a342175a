// The set-up steps of the subsystems not built: each says what it does.
#include "core/guarded.hpp"
#include "main/subsystems.hpp"
#include "notifications/toast_sink.hpp"
#include "pulse/session_gate.hpp"
#include "pulse/state.hpp"
#include "solar/state.hpp"

namespace corvane::subsystems {

void manage_pulse_state(shell::App& app, const std::filesystem::path& data_folder) {
  auto state = pulse::make_pulse_state(app.settings().pulse, data_folder, app.identity().identifier);
  app.manage(state);
  app.manage<pulse::SessionGate>(std::make_shared<pulse::SignedOutGate>());
  shell::App* owner = &app;  // the application outlives every window event
  app.hooks().publish_pulse_visibility = [state, owner](shell::PulseSelect select, bool shown) {
    bool visible = false;
    state->fields.with([&](pulse::Fields& f) {
      if (select != shell::PulseSelect::Keep) f.pulse_selected = select == shell::PulseSelect::Select;
      visible = f.pulse_selected && shown;
    });
    // The feed gate counts a visible Pulse view (managed from set-up step 3 on).
    if (auto solar = owner->try_state<solar::State>()) solar::set_pulse_view_visible(*solar, visible);
  };
}

namespace {
// Desktop notifications are not built: every toast fails with this reason,
// which the history then shows as the notice's delivery.
class UnbuiltToastSink final : public notifications::ToastSink {
 public:
  Result<std::shared_ptr<notifications::LiveToast>> show_toast(const notifications::Notice&) override {
    return fail("Desktop notifications not built yet");
  }
};
}  // namespace

void manage_toast_sink(shell::App& app) {
  app.manage<notifications::ToastSink>(std::make_shared<UnbuiltToastSink>());
}

// Starts no thread "coronal-local": no local detection runs, "holesLocal"
// never appears in the solar state, and the space view keeps to the
// catalogue holes of the feeds.
void start_coronal_local(shell::App&, const std::filesystem::path&, const std::filesystem::path&) {}

// Starts no heartbeat: no presence is sent and no page shows a presence badge.
void start_presence_heartbeat(shell::App&) {}

}  // namespace corvane::subsystems
