/*
 * Decides whether a page call may reach the dispatcher. The command's declaration is looked up
 * first, then the web view label is compared with its grant, and last the page URL is parsed and
 * matched against the granted origin. Each failed step gives the same refusal text, so the page
 * cannot tell which one stopped it.
 */
#include "commands/access.hpp"

#include "commands/dispatcher.hpp"
#include "commands/url.hpp"

namespace corvane::commands {

namespace {
Status refuse() { return fail(std::string(kUnknownCommandRefusal)); }
}  // namespace

std::vector<AccessEntry> access_list(const Origins& origins) {
  std::vector<AccessEntry> list;
  for (const CommandDecl& decl : command_decls()) {
    std::string pattern =
        decl.grant.origin == PageOrigin::Service ? "https://" + origins.service_host + "/*" : std::string();
    list.push_back({std::string(decl.name), std::string(decl.grant.webview), decl.grant.origin, std::move(pattern)});
  }
  return list;
}

Status check_access(const Origins& origins, std::string_view command, std::string_view webview_label,
                    std::string_view page_url) {
  const CommandDecl* decl = find_command(command);
  if (!decl || decl->grant.webview != webview_label) return refuse();
  auto url = parse_url(page_url);
  if (!url.ok()) return refuse();
  const bool origin_ok = decl->grant.origin == PageOrigin::Local
                             ? url->scheme == origins.local_scheme && url->host == origins.local_host
                             : is_trusted_service_origin(*url, origins.service_host);
  if (!origin_ok) return refuse();
  return {};
}

void route_page_call(const std::shared_ptr<CommandHost>& app, const Dispatcher& dispatcher, Call call) {
  // Starts as a refusal, so a call without a caller or with an unreadable URL is rejected without
  // further branches.
  Status allowed = refuse();
  if (call.caller) {
    auto url = call.caller->current_url();
    if (url.ok()) allowed = check_access(app->origins(), call.name, call.caller->label(), *url);
  }
  if (!allowed) {
    call.responder.reject(allowed.error());
    return;
  }
  // The call is moved only here, after its name, caller and responder were used.
  dispatcher.invoke_dispatch(app, std::move(call));
}

}  // namespace corvane::commands
