#include "shell/window_away.hpp"

namespace corvane::shell {

WindowAway::Step WindowAway::closed() {
  std::lock_guard lock(mutex_);
  if (!host_) return Step::Minimise;
  hidden_ = true;
  return Step::Hide;
}

WindowAway::Step WindowAway::minimised() {
  std::lock_guard lock(mutex_);
  if (!host_) return Step::None;
  hidden_ = true;
  return Step::Hide;
}

WindowAway::Step WindowAway::host_changed(bool present) {
  std::lock_guard lock(mutex_);
  host_ = present;
  if (present || !hidden_) return Step::None;
  hidden_ = false;
  return Step::Show;
}

void WindowAway::shown() {
  std::lock_guard lock(mutex_);
  hidden_ = false;
}

bool WindowAway::host() const {
  std::lock_guard lock(mutex_);
  return host_;
}

bool WindowAway::hidden() const {
  std::lock_guard lock(mutex_);
  return hidden_;
}

}  // namespace corvane::shell
