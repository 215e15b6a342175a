#include "coronal_local/detector_launch.hpp"

#include "core/strict_json.hpp"
#include "system/process/utf8.hpp"
#include "system/process/verified_file.hpp"

namespace corvane::coronal_local {

namespace {

constexpr std::uint64_t kMaxConfigBytes = 64'000;
constexpr std::uint64_t kMaxExecutableBytes = 8'000'000;

// The digest the manifest gives the file; empty (which no digest equals) when it gives none.
std::string manifest_digest(const json& manifest, std::string_view name) {
  auto entry = manifest.find(std::string(name));
  return entry != manifest.end() && entry->is_string() ? entry->get<std::string>() : std::string();
}

// Checks "regions.config" by its path. Linux has no read-only sharing to
// hold it unchanged while a tool runs, so it is checked again, by path, once
// the tool has ended: a change or a replacement in between is caught there.
Status check_configuration(const json& manifest, const std::filesystem::path& path) {
  auto file = process::open_for_verification(path);
  if (!file) return fail("Detector configuration missing");
  auto digest = process::sha256_of_descriptor(file->get(), kMaxConfigBytes);
  if (digest.outcome == process::FileDigest::Outcome::read_failed) return fail("Cannot verify configuration");
  if (digest.outcome == process::FileDigest::Outcome::too_large ||
      digest.sha256_hex != manifest_digest(manifest, kRegionsConfigName)) {
    return fail("Detector configuration integrity failed");
  }
  return {};
}

}  // namespace

Result<std::string> detector_path_arg(const std::filesystem::path& path) {
  const std::string& text = path.native();
  if (!process::is_valid_utf8(text) || text.find('"') != std::string::npos) return fail("Detector path unavailable");
  return text;
}

Status launch_detector(const DetectorRuntime& runtime, const std::filesystem::path& engine_folder,
                       const std::string& executable_name, const std::vector<std::string>& arguments) {
  auto manifest = parse_strict_json(runtime.manifest);
  if (!manifest || !manifest->is_object()) return fail("Detector integrity manifest invalid");

  const auto config_path = engine_folder / kRegionsConfigName;
  if (auto checked = check_configuration(*manifest, config_path); !checked) return checked;

  const auto executable_path = engine_folder / executable_name;
  // What runs is the sealed copy that was hashed, whatever happens to the file.
  const std::string expected = manifest_digest(*manifest, executable_name);
  auto checked = process::open_verified_program(executable_path, expected, kMaxExecutableBytes);
  using Outcome = process::VerifiedProgram::Outcome;
  if (checked.outcome == Outcome::unavailable) return fail("Bundled detector missing");
  if (checked.outcome == Outcome::read_failed) return fail("Cannot verify detector");
  if (checked.outcome != Outcome::ok) return fail("Detector integrity check failed");

  auto child = runtime.launcher.launch_in_job(executable_path, arguments, std::move(checked.copy));
  if (!child) return fail("Cannot launch detector safely");

  const SteadyTime started = runtime.clock.now_steady();
  while (child->running()) {
    if (runtime.clock.now_steady() - started > runtime.limit) {
      (void)process::stop_job(*child);
      return fail("Local detector timed out");
    }
    runtime.clock.sleep_for(runtime.poll);
  }
  auto code = child->exit_code();
  if (!code || *code != 0) return fail(executable_name + ": processing failed");
  // The child record is released on return, ending the job; the files close.
  return check_configuration(*manifest, config_path);
}

}  // namespace corvane::coronal_local
