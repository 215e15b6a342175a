#include "platform/message_box/gtk_message_box.hpp"

#include <future>

#include <gtk/gtk.h>

namespace corvane {
namespace {

GtkWidget* build_dialog(const std::string& caption, const std::string& body) {
  // "%s" keeps the body plain text: no markup from outside text is interpreted.
  GtkWidget* dialog =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER, GTK_BUTTONS_OK, "%s", body.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  return dialog;
}

struct Pending {
  std::string caption;
  std::string body;
  std::promise<void> closed;
  bool done = false;

  void finish() {
    if (done) return;
    done = true;
    closed.set_value();
  }
};

void on_response(GtkDialog* dialog, gint, gpointer) { gtk_widget_destroy(GTK_WIDGET(dialog)); }

void on_destroy(GtkWidget*, gpointer data) { static_cast<Pending*>(data)->finish(); }

gboolean present(gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  GtkWidget* dialog = build_dialog(pending->caption, pending->body);
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), nullptr);
  g_signal_connect(dialog, "destroy", G_CALLBACK(on_destroy), pending);
  gtk_widget_show_all(dialog);
  return G_SOURCE_REMOVE;
}

}  // namespace

void GtkMessageBox::show(const std::string& caption, const std::string& body) {
  if (g_main_context_is_owner(g_main_context_default())) {
    GtkWidget* dialog = build_dialog(caption, body);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    return;
  }
  Pending pending{caption, body, {}, false};
  auto closed = pending.closed.get_future();
  g_idle_add(present, &pending);
  closed.wait();
}

}  // namespace corvane
