#include "session/passkey_session.hpp"

#include "commands/guards.hpp"
#include "shell/view_caller.hpp"

namespace corvane::session {

std::optional<std::string> first_valid_token(const std::vector<shell::Cookie>& cookies) {
  for (const auto& c : cookies)
    if (c.name == kSessionCookie && pulse_gate::is_passkey_token(c.value)) return c.value;
  return std::nullopt;
}

std::string cookie_url(const Settings& settings) { return settings.service.base_url + "/"; }

Result<std::string> read_passkey_session(shell::App& app) {
  auto& desktop = app.shell();
  if (!desktop.has_webview("main")) return fail(std::string(kSignInWithPasskey));
  shell::ViewCaller main("main", desktop);
  auto guard = commands::guard_command_window(main, commands::WindowMode::Website, app.origins());
  if (!guard.ok()) return fail(guard.error());
  auto cookies = desktop.cookies("main", cookie_url(app.settings()));
  if (!cookies.ok()) return fail(std::string(kSessionUnavailable));
  auto token = first_valid_token(*cookies);
  if (!token) return fail(std::string(kSignInWithPasskey));
  return *token;
}

bool is_session_error(std::string_view text) {
  return text.rfind("Sign in", 0) == 0 || text == kPasskeySessionChanged || text == kSessionChanged;
}

void clear_pulse_session(shell::App& app) {
  if (auto state = app.try_state<pulse::State>()) pulse::reset_pulse_state(*state);
  auto& desktop = app.shell();
  if (desktop.has_webview("pulse")) (void)desktop.evaluate_script("pulse", std::string(kSessionClearedScript));
}

}  // namespace corvane::session
