/*
 * Lets a test swap the helper's built-in program, lock folder and waits for its own, and learn how
 * the detached helper ended. The reader changes the given config in place and returns the outcome
 * path, which the caller keeps and hands back with the exit code at the end.
 */
#include "gpu_power_helper/test_variant.hpp"

#include <fstream>

#include "core/files.hpp"
#include "core/strict_json.hpp"

namespace corvane::gpu_power_helper {

namespace {
// A missing key, a negative number, a fraction or a text all give the fallback rather than an
// error.
std::chrono::milliseconds millis(const json& doc, const char* key, std::chrono::milliseconds fallback) {
  auto it = doc.find(key);
  if (it == doc.end() || !it->is_number_unsigned()) return fallback;
  return std::chrono::milliseconds(it->get<std::uint64_t>());
}
std::string text(const json& doc, const char* key, const std::string& fallback) {
  auto it = doc.find(key);
  return it != doc.end() && it->is_string() ? it->get<std::string>() : fallback;
}
}  // namespace

Result<TestVariant> read_test_variant(gpu_power::HelperConfig& config) {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail("cannot find the helper itself");
  auto bytes = read_file_capped(self.string() + ".json", 64 * 1024);
  if (!bytes) return fail("cannot read " + self.string() + ".json");
  auto doc = parse_strict_json(*bytes);
  if (!doc || !doc->is_object()) return fail("the test variant's file is no JSON object");
  // Each present value is its own fallback, so a key left out keeps the built-in setting.
  config.nvidia_smi.path = text(*doc, "nvidia_smi", config.nvidia_smi.path);
  config.lock_folder = text(*doc, "lock_folder", config.lock_folder.string());
  config.lock_wait = millis(*doc, "lock_wait_ms", config.lock_wait);
  config.timings.sample_interval = millis(*doc, "sample_interval_ms", config.timings.sample_interval);
  config.timings.cut_gap = millis(*doc, "cut_gap_ms", config.timings.cut_gap);
  return TestVariant{text(*doc, "outcome", "")};
}

void record_outcome(const TestVariant& variant, int code) {
  if (variant.outcome.empty()) return;
  // Whole or not at all, for the test that waits for it.
  const auto part = variant.outcome.string() + ".tmp";
  { std::ofstream(part) << code << "\n"; }
  // The block above has closed the stream, so the code is written out before the rename. With the
  // error code passed, a failed rename does not throw.
  std::error_code ec;
  std::filesystem::rename(part, variant.outcome, ec);
}

}  // namespace corvane::gpu_power_helper
