#pragma once
// The bodies of pulse_access (a task: the session check on a blocking
// worker) and pulse_login (now: shows "main" and presses its sign-in).
#include <memory>

#include "commands/dispatcher.hpp"
#include "shell/app.hpp"

namespace corvane::session {

inline constexpr std::string_view kCannotOpenSignIn = "Cannot open sign in";
inline constexpr std::string_view kPressSignInScript = "document.getElementById('login')?.click()";

// The bodies reach the gate as pulse_gate::SessionGate and the desktop through app.
void install_session_commands(commands::Dispatcher& dispatcher, std::weak_ptr<shell::App> app);

}  // namespace corvane::session
