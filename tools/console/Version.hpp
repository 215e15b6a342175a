#pragma once
// `--version` for the console tools: the program version of the whole project.
#include <ostream>
#include <string>
#include <vector>

namespace console {

// The project's version, e.g. "0.6.37".
const char* programVersion();

// True, after printing "<tool> <version>" on out, when an argument before
// any "--" is "--version"; the tool then ends with 0 without further work.
bool answerVersion(const std::string& tool, const std::vector<std::string>& args, std::ostream& out);

}  // namespace console
