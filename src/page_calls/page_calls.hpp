#pragma once
// From the bridge to the dispatcher: the shell's access check on the calling
// web view and its page, then invoke_dispatch with a responder that answers
// the page.
#include <memory>

#include "commands/dispatcher.hpp"
#include "main/app_context.hpp"
#include "shell/app.hpp"

namespace corvane {

// The calling web view as the dispatcher sees it: its URL is read from the
// shell each time a check asks.
class ShellCaller final : public commands::CallerView {
 public:
  ShellCaller(std::string label, shell::DesktopShell& shell) : label_(std::move(label)), shell_(shell) {}
  std::string label() const override { return label_; }
  Result<std::string> current_url() const override { return shell_.webview_url(label_); }

 private:
  std::string label_;
  shell::DesktopShell& shell_;
};

// One call as the bridge delivers it; reply answers the page exactly once.
struct PageCall {
  std::string label;
  std::string command;
  json args;
  std::function<void(Result<json>)> reply;
};

void route_page_call(const std::shared_ptr<shell::App>& app, const AppContext& context,
                     const commands::Dispatcher& dispatcher, PageCall call);

}  // namespace corvane
