#pragma once
// HTTP client: trust store and the test seam that maps host names to loopback.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/build_info.hpp"

namespace corvane {

struct HttpSettings {
  // Extra trust anchors (PEM) besides the system store; empty for none. Tests point it at their CA.
  std::string ca_file;
  // The system's hashed certificate folder, kept in use when `ca_file` is set.
  std::string system_ca_dir = "/etc/ssl/certs";
  // "host:port:address:port" entries handed to CURLOPT_CONNECT_TO, so tests keep
  // the real host names while connecting to loopback. Empty outside tests.
  std::vector<std::string> connect_to;
  std::string user_agent = "CorvaneDesktop/" + std::string(build_info::kVersion);
  // Limits of a client whose options name none of their own.
  std::chrono::milliseconds connect_timeout{10'000};
  std::chrono::milliseconds total_timeout{15'000};
};

}  // namespace corvane
