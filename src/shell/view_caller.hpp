#pragma once
// A section web view as the commands see their caller: its label, and the
// page it shows read from the shell each time a check asks (the view may
// have navigated since the call was made).
#include <string>

#include "commands/call.hpp"
#include "shell/desktop_shell.hpp"

namespace corvane::shell {

class ViewCaller final : public commands::CallerView {
 public:
  ViewCaller(std::string label, DesktopShell& shell) : label_(std::move(label)), shell_(shell) {}
  std::string label() const override { return label_; }
  Result<std::string> current_url() const override { return shell_.webview_url(label_); }

 private:
  std::string label_;
  DesktopShell& shell_;
};

}  // namespace corvane::shell
