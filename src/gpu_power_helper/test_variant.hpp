#pragma once
// The helper's test variant (never installed) reads its nvidia-smi, lock
// folder and waits from the JSON file beside it (its own path plus ".json"),
// and writes its exit code to the file "outcome" names, since the detached
// process has no parent to tell.
#include <filesystem>

#include "core/result.hpp"
#include "gpu_power/helper_steps.hpp"

namespace corvane::gpu_power_helper {

struct TestVariant {
  std::filesystem::path outcome;
};

Result<TestVariant> read_test_variant(gpu_power::HelperConfig& config);
void record_outcome(const TestVariant& variant, int code);

}  // namespace corvane::gpu_power_helper
