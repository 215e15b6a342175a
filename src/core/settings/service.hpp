#pragma once
// The Corvane service: base URL and the paths below it.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

struct ServiceSettings {
  // Scheme and host of the service; its origin is derived from it.
  std::string base_url = "https://corvane.app";
};

}  // namespace corvane
