#pragma once
// The arithmetic and text rules of power limiting, without any program run.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::gpu_power {

// First target: the larger of the minimum rounded up and 0.87 x default,
// rounded half to even.
double first_target(double default_limit, double min_limit);
// Reduction step: 0.03 x default rounded up, at least 1 W.
double reduction_step(double default_limit);

// One nvidia-smi row split at each comma followed by any white space.
std::vector<std::string> split_row(std::string_view row);
// The rows of an output, line ends (LF or CRLF) removed.
std::vector<std::string> output_rows(std::string_view output);
// "GPU-" and 36 hexadecimal digits or hyphens, letters in either case.
bool is_gpu_uuid(std::string_view text);
// A finite decimal number with a full stop, blanks around it allowed.
std::optional<double> parse_decimal(std::string_view text);
// Watts as nvidia-smi takes them: the shortest text that reads back the same.
std::string watts_text(double watts);

}  // namespace corvane::gpu_power
