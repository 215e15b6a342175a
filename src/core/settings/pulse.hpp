#pragma once
// Account session, presence, chat and the Pulse relay.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

struct PulseSettings {
};

}  // namespace corvane
