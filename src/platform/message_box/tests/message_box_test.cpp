// Real GTK dialogs on a private X server: the box shows caption and body as
// given and show() returns only once the box has been closed.
#include "platform/message_box/message_box.hpp"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "platform/main_loop/main_thread.hpp"

namespace corvane::platform {
namespace {

GtkMessageDialog* find_dialog() {
  GList* windows = gtk_window_list_toplevels();
  GtkMessageDialog* found = nullptr;
  for (GList* w = windows; w; w = w->next)
    if (GTK_IS_MESSAGE_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) found = GTK_MESSAGE_DIALOG(w->data);
  g_list_free(windows);
  return found;
}

std::string text_of(GtkMessageDialog* d) {
  gchar* text = nullptr;
  g_object_get(d, "text", &text, nullptr);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

// Runs the main loop until `done` holds, at most `rounds` times 10 ms.
template <class F>
bool spin_until(F done, int rounds = 1000) {
  for (int i = 0; i < rounds && !done(); ++i) {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    g_usleep(10'000);
  }
  return done();
}

TEST(MessageBox, FromAWorkerThreadBlocksUntilClosed) {
  std::atomic<bool> returned{false};
  const std::string body = "Corvane Desktop <b>0.6.37</b>\nsecond line";
  std::thread worker([&] {
    show_message_box("About Corvane Desktop", body);
    returned = true;
  });
  GtkMessageDialog* dialog = nullptr;
  ASSERT_TRUE(spin_until([&] { return (dialog = find_dialog()) != nullptr; }));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "About Corvane Desktop");
  EXPECT_EQ(text_of(dialog), body);  // plain text, markup not interpreted
  spin_until([] { return false; }, 20);  // a while with the box open
  EXPECT_FALSE(returned);
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  EXPECT_TRUE(spin_until([&] { return returned.load(); }));
  worker.join();
  EXPECT_EQ(find_dialog(), nullptr);
}

TEST(MessageBox, OnTheMainThreadRunsANestedLoop) {
  std::string seen;
  const guint source = g_timeout_add(
      50,
      [](gpointer data) -> gboolean {
        auto* seen = static_cast<std::string*>(data);
        if (GtkMessageDialog* d = find_dialog()) {
          *seen = gtk_window_get_title(GTK_WINDOW(d));
          gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_OK);
          return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
      },
      &seen);
  show_message_box("Error log", "12:00:00 UTC   Mining started by user.");
  EXPECT_EQ(seen, "Error log");
  (void)source;
}

TEST(MessageBox, TwoWorkersGetTheirOwnBoxesAndAnswers) {
  std::atomic<int> answers{0};
  std::atomic<bool> yes{false}, no{true};
  std::thread first([&] {
    yes = ask_yes_no("Update", "first");
    ++answers;
  });
  std::thread second([&] {
    no = ask_yes_no("Update", "second");
    ++answers;
  });
  auto open_boxes = [] {
    GList* windows = gtk_window_list_toplevels();
    std::vector<GtkMessageDialog*> found;
    for (GList* w = windows; w; w = w->next)
      if (GTK_IS_MESSAGE_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
        found.push_back(GTK_MESSAGE_DIALOG(w->data));
    g_list_free(windows);
    return found;
  };
  ASSERT_TRUE(spin_until([&] { return open_boxes().size() == 2; }));
  for (GtkMessageDialog* d : open_boxes())
    gtk_dialog_response(GTK_DIALOG(d), text_of(d) == "first" ? GTK_RESPONSE_YES : GTK_RESPONSE_NO);
  EXPECT_TRUE(spin_until([&] { return answers.load() == 2; }));
  first.join();
  second.join();
  EXPECT_TRUE(yes);
  EXPECT_FALSE(no);
}

}  // namespace
}  // namespace corvane::platform

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "no display: run under xvfb-run\n");
    return 1;
  }
  // This thread owns the main loop throughout, as the program's main thread does.
  corvane::platform::mark_main_thread();
  if (!g_main_context_acquire(g_main_context_default())) return 1;
  return RUN_ALL_TESTS();
}
