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
};

}  // namespace corvane
