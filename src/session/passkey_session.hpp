#pragma once
// The passkey session cookie of the web view "main", and what ends a session:
// the token rule, its digest, the session-error test and the clearing.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "pulse/state.hpp"
#include "pulse_gate/token.hpp"
#include "shell/app.hpp"

namespace corvane::session {

inline constexpr std::string_view kSessionCookie = "cv_passkey_session";
inline constexpr std::string_view kSignInWithPasskey = "Sign in with your Passkey first";
inline constexpr std::string_view kSignInToOpenPulse = "Sign in to Corvane to open CV Pulse.";
inline constexpr std::string_view kSessionUnavailable = "Session unavailable";
inline constexpr std::string_view kSessionChanged = "Session changed";
inline constexpr std::string_view kPasskeySessionChanged = "Passkey session changed";
inline constexpr std::string_view kSessionClearedScript =
    "window.dispatchEvent(new Event('cv-pulse-session-cleared'))";

// The first cookie named cv_passkey_session with a valid token; malformed
// ones are skipped.
std::optional<std::string> first_valid_token(const std::vector<shell::Cookie>& cookies);

// The service's base URL with a trailing "/": what the cookie store is asked for.
std::string cookie_url(const Settings& settings);

// The token of the web view "main" on the service's origin.
Result<std::string> read_passkey_session(shell::App& app);

// Begins with "Sign in", or is "Passkey session changed" or "Session changed".
bool is_session_error(std::string_view text);

// reset_pulse_state, then "cv-pulse-session-cleared" into "pulse".
void clear_pulse_session(shell::App& app);

}  // namespace corvane::session
