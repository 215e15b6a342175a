#include "gpu_power/nvidia_smi_runner.hpp"

#include "system/process/run_captured.hpp"

namespace corvane::gpu_power {

NvidiaSmi nvidia_smi_runner(NvidiaSmiProgram program) {
  return [program = std::move(program)](const std::vector<std::string>& args) -> std::optional<std::string> {
    auto run = process::run_captured(program.path, args, program.environment,
                                     process::CaptureLimits{program.time_limit, program.output_cap});
    if (!run || run->exit_code != 0 || run->out_over_cap) return std::nullopt;
    return std::move(run->out);
  };
}

}  // namespace corvane::gpu_power
