#pragma once
// Account session, presence, chat and the Pulse relay.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

struct PulseSettings {
  // Commands waiting for the relay thread; a sender never waits for room.
  std::size_t relay_queue = 32;
  // Relay events kept for the page between two pulse_state calls.
  std::size_t events_kept = 200;

  // The passkey session check, below the service's base URL.
  std::string access_path = "/api/pulse/access";
  std::chrono::milliseconds access_timeout{8000};
  std::size_t access_reply_cap = 2048;

  // The presence heartbeat.
  std::string heartbeat_path = "/api/desktop-heartbeat";
  std::chrono::milliseconds heartbeat_timeout{8000};
  std::size_t heartbeat_reply_cap = 4096;
  std::chrono::milliseconds heartbeat_period{15000};

  // The Pulse relay: its exchange below the service's base URL, the limits
  // of one exchange and of one reply, and the pace of its thread.
  std::string relay_path = "/api/pulse/live";
  std::chrono::milliseconds relay_timeout{8000};
  std::size_t relay_reply_cap = 65'536;
  std::size_t relay_events_per_reply = 64;
  std::chrono::milliseconds relay_poll_period{5000};
  std::chrono::milliseconds relay_idle{200};
  std::chrono::milliseconds relay_session_retry{1000};
  std::chrono::milliseconds relay_toast_gap{60'000};
  // pulse_enable's wait for an automatic activation: this many looks, this far apart.
  int activation_looks = 240;
  std::chrono::milliseconds activation_look_gap{50};

  // Each look-up or store of the memory key in the Secret Service; a service
  // that does not answer within it counts as unreachable.
  std::chrono::milliseconds secret_service_bound{5000};

  // The website's desktop chat.
  std::string chat_path = "/api/desktop-chat";
  std::chrono::milliseconds chat_timeout{10000};
  std::size_t chat_reply_cap = 2'000'000;
};

}  // namespace corvane
