#pragma once
// Where the window goes when the user closes or minimises it. A hidden window
// comes back only through the tray icon, so it is hidden only while a tray
// host shows that icon; without one it is minimised and stays on the taskbar,
// and a window hidden when the host goes away is shown again.
#include <mutex>

namespace corvane::shell {

class WindowAway {
 public:
  enum class Step { None, Hide, Minimise, Show };

  // The user asked to close the window.
  Step closed();
  // The window became minimised.
  Step minimised();
  // A tray host appeared or went away.
  Step host_changed(bool present);
  // The window was brought back (tray, notice).
  void shown();

  bool host() const;
  bool hidden() const;

 private:
  mutable std::mutex mutex_;
  bool host_ = false;  // none until the watch says otherwise
  bool hidden_ = false;
};

}  // namespace corvane::shell
