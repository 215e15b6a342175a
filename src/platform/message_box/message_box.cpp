#include "platform/message_box/message_box.hpp"

#include <future>
#include <memory>

#include <gtk/gtk.h>

#include "platform/main_loop/main_thread.hpp"

namespace corvane::platform {

namespace {

bool run_box(GtkMessageType type, GtkButtonsType buttons, const std::string& caption, const std::string& body) {
  auto build = [type, buttons, caption, body] {
    // Not modal: a box from a background thread never blocks the window or the other boxes.
    // "%s" keeps the body plain text: no markup from outside text is interpreted.
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GtkDialogFlags(0), type, buttons, "%s", body.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    return dialog;
  };
  if (on_main_thread()) {
    GtkWidget* dialog = build();
    int response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    return response == GTK_RESPONSE_YES;
  }
  // Off the main thread each box lives on its own, so several can be open.
  auto answer = std::make_shared<std::promise<bool>>();
  auto future = answer->get_future();
  post_to_main([build, answer] {
    GtkWidget* dialog = build();
    auto* held = new std::shared_ptr<std::promise<bool>>(answer);
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog* d, int response, gpointer data) {
          (*static_cast<std::shared_ptr<std::promise<bool>>*>(data))->set_value(response == GTK_RESPONSE_YES);
          gtk_widget_destroy(GTK_WIDGET(d));
        }),
        held, [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<std::promise<bool>>*>(data); },
        GConnectFlags(0));
    gtk_widget_show(dialog);
  });
  return future.get();
}

}  // namespace

void show_message_box(const std::string& caption, const std::string& body) {
  run_box(GTK_MESSAGE_OTHER, GTK_BUTTONS_OK, caption, body);
}

bool ask_yes_no(const std::string& caption, const std::string& body) {
  return run_box(GTK_MESSAGE_INFO, GTK_BUTTONS_YES_NO, caption, body);
}

}  // namespace corvane::platform
