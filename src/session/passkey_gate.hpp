#pragma once
// The passkey session gate: reads the cookie of "main", asks the service
// whether that session may open CV Pulse, keeps the digest of the token that
// passed, and ends the Pulse state when the session is gone or changed.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/clock.hpp"
#include "net/http_client.hpp"
#include "pulse/preferences.hpp"
#include "pulse/state.hpp"
#include "pulse_gate/session_gate.hpp"
#include "shell/app.hpp"

namespace corvane::session {

inline constexpr std::string_view kSessionCheckUnavailable = "Session check unavailable";
inline constexpr std::string_view kSessionResponseUnavailable = "Session response unavailable";
inline constexpr std::string_view kInvalidSessionResponse = "Invalid session response";
inline constexpr std::string_view kPulseUnavailable = "Pulse unavailable";

// What an automatic activation of the relay starts with.
struct ActivationStart {
  std::string token;
  pulse_gate::Digest digest{};
  std::uint64_t generation = 0;
  pulse::Preferences preferences;
};

struct GateServices {
  std::shared_ptr<Clock> clock;
  // The preferences of the account's memory store, opened for the access
  // reply's subject; none when the store holds none.
  std::function<Result<std::optional<pulse::Preferences>>(const json& access)> stored_preferences;
  // Runs the relay's activation; called on a task of the runtime.
  std::function<void(ActivationStart)> start_activation;
};

// Until the relay exists: an activation that only ends itself.
std::function<void(ActivationStart)> activation_placeholder(std::weak_ptr<pulse::State> state);

// The preferences a resumed relay runs with: the stored ones (or the
// defaults), with a mood whose end time has passed dropped.
pulse::Preferences resumed_preferences(const std::optional<pulse::Preferences>& stored, std::int64_t now_unix);

class PasskeyGate final : public pulse_gate::SessionGate {
 public:
  // The application outlives the gate's every call (it manages the gate).
  PasskeyGate(shell::App& app, GateServices services);

  Result<std::string> read_passkey_session() override;
  Result<pulse_gate::PassedCheck> require_pulse_session(const commands::CallerView& caller) override;
  Result<pulse_gate::PassedCheck> require_pulse_session_for_pulse_view() override;
  Status resume_pulse_relay(const pulse_gate::PassedCheck& check) override;
  Result<json> check_pulse_access(const commands::CallerView& caller) override;
  void clear_pulse_session() override;

 private:
  // Steps 2 to 9: a failure text, or the passed check.
  Result<pulse_gate::PassedCheck> ask_service();
  void end_session_on(const std::string& failure);

  shell::App& app_;
  GateServices services_;
  net::HttpClient client_;
};

}  // namespace corvane::session
