#pragma once
// The 24 commands: the one web view that may call each, its arguments in the
// order they are read, and whether it runs inside the dispatcher or as a task.
#include <span>
#include <string_view>
#include <vector>

#include "commands/args.hpp"

namespace corvane::commands {

enum class RunMode { Now, Task };

struct CommandDecl {
  std::string_view name;
  std::string_view webview;
  std::vector<ArgDecl> args;
  RunMode run;
};

// In the order of the command table; names are unique.
const std::vector<CommandDecl>& command_decls();

// nullptr for a name that is none of the 24 (compared byte for byte).
const CommandDecl* find_command(std::string_view name);

}  // namespace corvane::commands
