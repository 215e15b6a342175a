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

  // The website's desktop chat.
  std::string chat_path = "/api/desktop-chat";
  std::chrono::milliseconds chat_timeout{10000};
  std::size_t chat_reply_cap = 2'000'000;
};

}  // namespace corvane
