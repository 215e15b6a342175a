#pragma once
// holetrace's command line: positional file names, --help (or -h) and
// --version before any "--"; every other argument that starts with a dash is
// an unknown option. The help is the usage, the arguments and the exit codes.

#include <string>
#include <vector>

namespace holetrace {

struct CommandLine {
  enum class Request { run, help, version, refused };
  Request request = Request::run;
  std::vector<std::string> files;  // the positionals, without the first "--"
  std::string refusal;             // why the command line was refused
};

// args are the arguments without the program name.
CommandLine readCommandLine(const std::vector<std::string>& args);

// program is the name the program was started under (argv[0]).
std::string helpText(const std::string& program);

}  // namespace holetrace
