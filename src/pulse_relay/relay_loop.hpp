#pragma once
// The relay thread: one cycle at a time it takes a queued command or polls,
// exchanges it with the service, and applies the reply to pulse::State under
// the relay's generation; it leaves when its session, generation or channel ends.
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/threads.hpp"
#include "net/http_client.hpp"
#include "pulse/relay_command.hpp"
#include "pulse/state.hpp"
#include "pulse_relay/live_exchange.hpp"
#include "shell/app.hpp"

namespace corvane::pulse_relay {

inline constexpr std::string_view kOnlineStatus = "Online · HTTPS relay";
inline constexpr std::string_view kPulseDisconnected = "Pulse disconnected";
inline constexpr std::string_view kToastTitle = "A little warmth found you";
inline constexpr std::string_view kToastBody = "You received a Pulse. Open Corvane to see it.";

// What one relay keeps to itself.
struct RelayStart {
  std::string token;
  std::uint64_t generation = 0;
  pulse::RelayReceiver receiver;
  std::string node;
  pulse::Preferences preferences;
  net::HttpClient client;
};

// The window "desktop" counts as hidden when it is missing, its visibility
// cannot be read, it is not visible, or it is visible and minimised (a
// minimised state that cannot be read counts as shown).
bool desktop_hidden(shell::DesktopShell& desktop);

// Two ASCII capital letters.
bool is_country_code(std::string_view text);

class PulseRelay {
 public:
  // The application outlives the relay (its thread set ends the thread first).
  PulseRelay(shell::App& app, RelayStart start);

  // One cycle; Stop once the relay has left, or when the stop token ends a sleep.
  Cycle cycle(std::stop_token stop = {});

  const std::vector<std::string>& acks() const { return acks_; }
  const pulse::Preferences& preferences() const { return preferences_; }

 private:
  struct Applied {
    std::optional<std::string> toast_for;  // the Pulse id of the toast candidate
  };
  Cycle leave();
  Cycle pause(std::chrono::milliseconds duration, std::stop_token stop);
  void update_preferences(const pulse::Preferences& preferences);
  void fail_exchange(const std::string& failure, bool was_poll);
  Applied apply_reply(pulse::Fields& f, const LiveReply& reply, bool hidden);
  void record_memory(pulse::Fields& f, const pulse::Event& event);
  void save_copy(pulse::Fields& f, pulse::Data data);
  void raise_toast(const std::string& pulse_id);

  shell::App& app_;
  std::shared_ptr<pulse::State> state_;
  RelayStart start_;
  pulse::Preferences preferences_;
  SteadyTime poll_deadline_;
  std::vector<std::string> acks_;  // received ids accepted since the last successful poll
  // The store's text after a memory could not be saved; it stays the status
  // until a later save succeeds.
  std::optional<std::string> store_failure_;
};

}  // namespace corvane::pulse_relay
