#pragma once
// Message boxes as GTK message dialogs without an owner window; the body is
// plain text. GTK must have been initialised and the main thread marked. Called
// on the main thread a box runs in a nested loop; called on another thread it
// is handed to the main loop and the caller waits until it is closed, so
// several boxes can be open at once and none blocks the window.
#include <string>

namespace corvane::platform {

// Caption, body and one OK button.
void show_message_box(const std::string& caption, const std::string& body);
// Yes/No with the information icon; true for Yes.
bool ask_yes_no(const std::string& caption, const std::string& body);

}  // namespace corvane::platform
