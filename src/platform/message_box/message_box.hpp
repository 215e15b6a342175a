#pragma once
// A plain message box: caption, body text and one OK button, no owner window.
// Behind an interface so that tests record the boxes instead of showing them.
#include <string>

namespace corvane {

class MessageBoxPresenter {
 public:
  virtual ~MessageBoxPresenter() = default;
  // Returns when the user has closed the box. The body is shown as plain text.
  virtual void show(const std::string& caption, const std::string& body) = 0;
};

// Blocks the calling thread until the box is closed.
inline void show_message_box(MessageBoxPresenter& presenter, const std::string& caption, const std::string& body) {
  presenter.show(caption, body);
}

}  // namespace corvane
