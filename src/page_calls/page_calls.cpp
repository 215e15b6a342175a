#include "page_calls/page_calls.hpp"

namespace corvane {

void route_page_call(const std::shared_ptr<shell::App>& app, const AppContext& context,
                     const commands::Dispatcher& dispatcher, PageCall call) {
  auto caller = std::make_shared<ShellCaller>(call.label, app->shell());
  auto url = caller->current_url();
  Status allowed = url.ok() ? check_access(context, call.command, call.label, *url)
                            : Status(fail(std::string(kUnknownCommandRefusal)));
  if (!allowed) {
    call.reply(Result<json>(fail(allowed.error())));
    return;
  }
  commands::Call request;
  request.name = std::move(call.command);
  request.payload = std::move(call.args);
  request.caller = caller;
  request.responder = commands::Responder([reply = std::move(call.reply)](commands::Answer answer) {
    reply(std::move(answer));
  });
  dispatcher.invoke_dispatch(app, std::move(request));
}

}  // namespace corvane
