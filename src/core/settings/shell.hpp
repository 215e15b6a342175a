#pragma once
// The desktop shell: window, web views, update check.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

struct ShellSettings {
};

}  // namespace corvane
