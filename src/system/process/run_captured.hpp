#pragma once
// Runs a fixed program to its end and captures what it writes: no shell, the
// file as given (never looked up on PATH), standard input /dev/null, the fixed
// environment of started programs, standard output and error read together so
// that neither pipe stalls the other, each kept up to a cap, and the whole run
// bounded in time: past the bound the program is killed and reaped.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvane::process {

struct CapturedRun {
  int exit_code = -1;  // -1 when a signal ended it
  std::string out;
  std::string err;
  bool out_over_cap = false;
  bool err_over_cap = false;
};

struct CaptureLimits {
  std::chrono::milliseconds time_limit{10'000};
  std::size_t output_cap = 1 << 20;  // per stream
};

// Nothing when it cannot be started or waited for, or ran past the time limit.
// The program runs in a process group of its own, which the time limit ends.
std::optional<CapturedRun> run_captured(const std::filesystem::path& program, const std::vector<std::string>& args,
                                        const std::vector<std::string>& environment, const CaptureLimits& limits);

// The same run as a job child of launcher, for a program that may wait
// without bound on someone (pkexec on its prompt): the desktop program
// ending however it ends, like the time limit, ends it and every process it
// started. Once it has ended as it should, only what it set apart from its
// group runs on (a program that detached).
class Launcher;
std::optional<CapturedRun> run_captured(Launcher& launcher, const std::filesystem::path& program,
                                        const std::vector<std::string>& args,
                                        const std::vector<std::string>& environment, const CaptureLimits& limits);

}  // namespace corvane::process
