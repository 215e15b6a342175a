#pragma once
// Test builds only: a D-Bus object "com.corvane.DesktopProbe" on the session
// bus through which end-to-end tests read the window's state, run scripts in
// a web view as its page would, ask the window to close as a window manager
// would, and take a screenshot.
#include "platform/window/gtk_desktop.hpp"

namespace corvane::platform {

void start_test_probe(GtkDesktop& desktop);

}  // namespace corvane::platform
