#pragma once
// The front door of the native side: matches a call's name against the
// command table, reads its arguments, and runs its body now or as a task.
// Every call is answered exactly once through its responder.
#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "commands/command_host.hpp"
#include "commands/args.hpp"
#include "commands/call.hpp"
#include "commands/command_table.hpp"
#include "commands/failures.hpp"

namespace corvane::commands {

inline constexpr std::string_view kNotAvailableYet = "Not available yet";
inline constexpr std::string_view kUnknownCommand = "Unknown command";

// What a body gets: the application, the calling web view, and the
// arguments already read by the dispatcher.
struct CommandContext {
  std::shared_ptr<CommandHost> app;
  std::shared_ptr<const CallerView> caller;
  Args args;
};

// A body that answers by returning. Task commands run it on a task thread.
using CommandBody = std::function<Answer(CommandContext&)>;
// A body that answers later through the responder (for example from a
// blocking worker); it must answer exactly once.
using AsyncCommandBody = std::function<void(CommandContext, Responder)>;

class Dispatcher {
 public:
  // Every command starts with the placeholder body that answers "Not
  // available yet"; the body of this module (open_website) is installed at
  // once, the subsystems install theirs at set-up.
  Dispatcher();

  // Replaces the body of one command of the table; throws
  // std::invalid_argument for any other name. The record reader reads the command's Record
  // argument, if it has one. Install bodies during set-up, before the first call.
  void install(std::string_view name, CommandBody body, RecordReader record_reader = {});
  void install_async(std::string_view name, AsyncCommandBody body, RecordReader record_reader = {});

  // True for every name of the table. Any other name is answered with a
  // rejection ("Unknown command") and false is returned.
  bool invoke_dispatch(const std::shared_ptr<CommandHost>& app, Call call) const;

  // Whether the command still has the placeholder body.
  bool is_placeholder(std::string_view name) const;

 private:
  struct Entry {
    const CommandDecl* decl = nullptr;
    AsyncCommandBody body;
    RecordReader record_reader;
    bool placeholder = true;
  };
  static void run(const std::shared_ptr<CommandHost>& app, const Entry& entry, Call call);
  mutable std::shared_mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace corvane::commands
