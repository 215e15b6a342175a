#pragma once
// The shell's access check before the dispatcher, read from the command
// table: a page call passes only when its name is in the table, the calling
// web view is the one the command is granted to, and the page it shows now
// has the grant's origin. The shell's own command groups are granted to no
// web view, so no name outside the table passes.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_host.hpp"
#include "commands/call.hpp"
#include "commands/command_table.hpp"
#include "commands/guards.hpp"
#include "core/result.hpp"

namespace corvane::commands {

class Dispatcher;

inline constexpr std::string_view kUnknownCommandRefusal = "command not allowed";

// One entry of the resolved access list.
struct AccessEntry {
  std::string command;
  std::string webview;
  PageOrigin origin;
  std::string remote_pattern;  // "https://<service host>/*" for the service origin, else empty
};

// One entry per command of the table, in its order.
std::vector<AccessEntry> access_list(const Origins& origins);

// The check on a command name, the calling view's label and its page URL.
Status check_access(const Origins& origins, std::string_view command, std::string_view webview_label,
                    std::string_view page_url);

// The shell's order for a page call: the access check on the calling view and
// the page it shows now, then invoke_dispatch. A refused call is rejected
// with "command not allowed" and never reaches a body.
void route_page_call(const std::shared_ptr<CommandHost>& app, const Dispatcher& dispatcher, Call call);

}  // namespace corvane::commands
