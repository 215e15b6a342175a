#include "commands/dispatcher.hpp"

#include <mutex>
#include <stdexcept>

#include "commands/builtin_commands.hpp"
#include "commands/failures.hpp"

namespace corvane::commands {

namespace {

AsyncCommandBody answer_by_return(CommandBody body) {
  return [body = std::move(body)](CommandContext ctx, Responder responder) { responder.answer(body(ctx)); };
}

Answer not_available_yet(CommandContext&) { return value_error_result(kNotAvailableYet); }

}  // namespace

Dispatcher::Dispatcher() {
  for (const CommandDecl& decl : command_decls()) {
    Entry entry;
    entry.decl = &decl;
    entry.body = answer_by_return(not_available_yet);
    entries_.emplace(std::string(decl.name), std::move(entry));
  }
  install("open_website", open_website_body);
}

void Dispatcher::install(std::string_view name, CommandBody body, RecordReader record_reader) {
  if (!body) throw std::invalid_argument("empty command body");
  install_async(name, answer_by_return(std::move(body)), std::move(record_reader));
}

void Dispatcher::install_async(std::string_view name, AsyncCommandBody body, RecordReader record_reader) {
  if (!body) throw std::invalid_argument("empty command body");
  std::unique_lock lock(mutex_);
  auto it = entries_.find(name);
  if (it == entries_.end()) throw std::invalid_argument("no command named " + std::string(name));
  it->second.body = std::move(body);
  it->second.record_reader = std::move(record_reader);
  it->second.placeholder = false;
}

bool Dispatcher::is_placeholder(std::string_view name) const {
  std::shared_lock lock(mutex_);
  auto it = entries_.find(name);
  return it != entries_.end() && it->second.placeholder;
}

bool Dispatcher::invoke_dispatch(const std::shared_ptr<CommandHost>& app, Call call) const {
  Entry entry;
  {
    std::shared_lock lock(mutex_);
    auto it = entries_.find(call.name);
    if (it == entries_.end()) {
      call.responder.reject(std::string(kUnknownCommand));
      return false;
    }
    entry = it->second;
  }
  if (entry.decl->run == RunMode::Now) {
    run(app, entry, std::move(call));
    return true;
  }
  // The task owns the whole call; std::function needs a copyable holder.
  auto held = std::make_shared<Call>(std::move(call));
  app->spawn_task([app, entry = std::move(entry), held]() mutable { run(app, entry, std::move(*held)); });
  return true;
}

void Dispatcher::run(const std::shared_ptr<CommandHost>& app, const Entry& entry, Call call) {
  try {
    // Record readers come from other modules; one that throws must not end
    // the event loop or a task thread either.
    Result<Args> args = read_args(entry.decl->name, entry.decl->args, call.payload, entry.record_reader);
    if (!args.ok()) {
      call.responder.reject(args.error());
      return;
    }
    CommandContext ctx{app, call.caller, std::move(*args)};
    entry.body(std::move(ctx), std::move(call.responder));
  } catch (...) {
    // The responder went with the body; if it was not answered it rejected
    // the call on its way out. A body's exception must not end the loop.
    // A reader's exception leaves it with the call, which rejects on return.
  }
}

}  // namespace corvane::commands
