#pragma once
// Child processes: environment and fixed program paths.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

struct ProcessSettings {
};

}  // namespace corvane
