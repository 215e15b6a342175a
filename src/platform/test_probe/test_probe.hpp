#pragma once
// Test builds only: a D-Bus object "com.corvane.DesktopProbe" on the session
// bus through which end-to-end tests read the window's state, run scripts in
// a web view as its page would, ask the window to close or resize as a window
// manager would, take a screenshot, and raise a notice as the evaluator would.
#include <functional>
#include <string>

#include "core/result.hpp"
#include "platform/window/gtk_desktop.hpp"

namespace corvane::platform {

struct ProbeHooks {
  // RaiseNotice(s): a notice as its JSON record, shown through the program's
  // desktop notifications; the failure goes back as the method's error.
  std::function<Status(const std::string& notice)> raise_notice;
  // Whether the shell counts a tray host as there, for the state's "tray_host".
  std::function<bool()> tray_host;
};

void start_test_probe(GtkDesktop& desktop, ProbeHooks hooks = {});

}  // namespace corvane::platform
