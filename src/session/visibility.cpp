#include "session/visibility.hpp"

#include "pulse/state.hpp"
#include "feeds/state.hpp"

namespace corvane::session {

void set_pulse_view_visible(shell::App& app, bool visible) {
  if (auto solar = app.try_state<feeds::State>()) feeds::set_pulse_view_visible(*solar, visible);
}

void publish_pulse_visibility(shell::App& app, shell::PulseSelect select, bool shown) {
  bool selected = false;
  if (auto state = app.try_state<pulse::State>()) {
    auto f = state->fields.lock();
    if (!f.poisoned()) {
      if (select != shell::PulseSelect::Keep) f->pulse_selected = select == shell::PulseSelect::Select;
      selected = f->pulse_selected;
    }
  }
  // The Pulse lock is released before the solar one is taken.
  const bool visible = shown && selected;
  set_pulse_view_visible(app, visible);
  auto& desktop = app.shell();
  if (desktop.has_webview("pulse"))
    (void)desktop.evaluate_script("pulse", std::string(visible ? kPulseVisibleScript : kPulseHiddenScript));
}

bool pulse_view_on_screen(shell::App& app) {
  bool selected = false;
  if (auto state = app.try_state<pulse::State>()) {
    auto f = state->fields.lock();
    if (!f.poisoned()) selected = f->pulse_selected;
  }
  if (!selected) return false;
  auto& desktop = app.shell();
  auto shown = desktop.window_visible();
  auto minimised = desktop.window_minimised();
  return shown.ok() && *shown && minimised.ok() && !*minimised;
}

}  // namespace corvane::session
