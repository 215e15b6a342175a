#pragma once
// Running one tool of the detection chain: the configuration and the
// executable checked against the built-in manifest, the checked copy started
// as a job child in the engine folder, polled until it ends or overruns.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.hpp"
#include "core/result.hpp"
#include "system/process/launcher.hpp"

namespace corvane::coronal_local {

inline constexpr std::string_view kRegionsConfigName = "regions.config";

// A path as a tool argument: valid UTF-8 without a double quote, else
// "Detector path unavailable". A backslash is an ordinary file-name character
// here and stays.
Result<std::string> detector_path_arg(const std::filesystem::path& path);

struct DetectorRuntime {
  process::Launcher& launcher;
  Clock& clock;
  // JSON object: file name in the engine folder -> SHA-256, lower-case hex.
  std::string_view manifest;
  std::chrono::milliseconds limit{60'000};
  std::chrono::milliseconds poll{50};
};

// Success when the tool ends within the limit with exit code 0 and the
// configuration is still the checked one; otherwise the chain's sentence.
Status launch_detector(const DetectorRuntime& runtime, const std::filesystem::path& engine_folder,
                       const std::string& executable_name, const std::vector<std::string>& arguments);

}  // namespace corvane::coronal_local
