#pragma once
// Local coronal-hole detection: SDO inputs, tool digests, limits.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

struct CoronalSettings {
};

}  // namespace corvane
