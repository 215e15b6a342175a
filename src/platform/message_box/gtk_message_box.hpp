#pragma once
// Message box as a GTK message dialog. GTK must have been initialised. Called on
// the GTK main thread it runs the dialog in a nested loop; called on another
// thread it hands the dialog to the main loop and waits for it to be closed.
#include "platform/message_box/message_box.hpp"

namespace corvane {

class GtkMessageBox final : public MessageBoxPresenter {
 public:
  void show(const std::string& caption, const std::string& body) override;
};

}  // namespace corvane
