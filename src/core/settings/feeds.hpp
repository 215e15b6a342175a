#pragma once
// Space-weather feeds: endpoints, periods and limits.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

struct FeedSettings {
};

}  // namespace corvane
