#pragma once
// Child processes: environment and fixed program paths.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

struct ProcessSettings {
  // The whole environment of every started program, in this order.
  std::vector<std::string> child_environment{"PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
  // How long stop_job waits for a killed child to end.
  std::chrono::milliseconds stop_wait{10'000};
  // How long a launch waits for the child's exec to be confirmed, and how
  // long a failed launch waits for the killed child before it reports.
  std::chrono::milliseconds aborted_launch_wait{5'000};
};

}  // namespace corvane
