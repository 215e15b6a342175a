#pragma once
// The command table: each command with the one web view that may call it and
// the pages it may call from, its arguments in the order they are read, and
// whether it runs inside the dispatcher or as a task. The shell's access list
// and its check (commands/access.hpp) are read from this table alone.
#include <span>
#include <string_view>
#include <vector>

#include "commands/args.hpp"

namespace corvane::commands {

enum class RunMode { Now, Task };

// Where the calling page must come from.
enum class PageOrigin {
  Local,    // the program's own local origin
  Service,  // the service's HTTPS origin, any path ("https://<service host>/*")
};

// A capability set: one permission set of commands granted to one web view
// for pages of one origin.
struct Grant {
  std::string_view capability;
  std::string_view permission;
  std::string_view webview;
  PageOrigin origin;
};

inline constexpr Grant kMiningPanel{"mining-panel", "panel", "mining", PageOrigin::Local};
inline constexpr Grant kSiteIdentity{"site-identity", "identity", "main", PageOrigin::Service};
inline constexpr Grant kPulsePanel{"pulse-panel", "pulse-panel", "pulse", PageOrigin::Local};
inline constexpr Grant kNotificationsPanel{"notifications-panel", "notifications-panel", "notifications",
                                           PageOrigin::Local};

// The capability sets in the order of the program's capability list.
inline constexpr Grant kGrants[] = {kMiningPanel, kSiteIdentity, kPulsePanel, kNotificationsPanel};

struct CommandDecl {
  std::string_view name;
  Grant grant;
  std::vector<ArgDecl> args;
  RunMode run;
};

// In the order of the command table; names are unique.
const std::vector<CommandDecl>& command_decls();

// nullptr for a name that is not in the table (compared byte for byte).
const CommandDecl* find_command(std::string_view name);

}  // namespace corvane::commands
