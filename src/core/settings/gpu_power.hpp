#pragma once
// GPU power limiting: the root helper, how it is started, and its timings.
#include <chrono>
#include <string>

#include "core/build_info.hpp"

namespace corvane {

struct GpuPowerSettings {
  // The elevation step: pkexec at a fixed path, never looked up.
  std::string pkexec = "/usr/bin/pkexec";
  // The helper, by its path from the program's folder (installed under
  // libexec/, as the polkit action names it); an absolute path here (test
  // build only) names it elsewhere.
  std::string helper = std::string(build_info::kLibexecFromProgram) + "/corvane-gpu-power";
  // Root must never run a file the user can swap: outside the test build a
  // helper that is not root-owned, or that or its folder is writable by
  // group or others, is not elevated.
  bool require_root_helper = true;
  // How long the desktop waits for pkexec, prompt included, before giving up.
  std::chrono::milliseconds elevation_timeout{600'000};

  // The helper's own values (nvidia-smi is the statistics thread's path).
  std::string lock_folder = "/run/corvane-gpu-power";
  std::chrono::milliseconds lock_wait{5'000};
  std::chrono::milliseconds sample_interval{3'000};
  std::chrono::milliseconds cut_gap{20'000};
};

}  // namespace corvane
