#pragma once
// Whether a tray host shows StatusNotifierItems: the watcher owns its name
// on the session bus and says IsStatusNotifierHostRegistered. Followed
// through the name's owner and the watcher's host signals; each question to
// the watcher is asynchronous and bounded, so a watcher that never answers
// counts as no host and never holds the main loop.
#include <chrono>
#include <functional>

#include <gio/gio.h>

namespace corvane::platform {

class TrayHostWatch {
 public:
  // on_change runs on the main thread with the first answer and with every
  // change after it; until then there is no host.
  TrayHostWatch(GDBusConnection* bus, std::function<void(bool present)> on_change,
                std::chrono::milliseconds call_timeout = std::chrono::milliseconds(2000));
  ~TrayHostWatch();
  TrayHostWatch(const TrayHostWatch&) = delete;
  TrayHostWatch& operator=(const TrayHostWatch&) = delete;

  bool present() const { return present_; }
  // The first answer has come.
  bool answered() const { return reported_; }

 private:
  static void on_appeared(GDBusConnection*, const char*, const char*, gpointer);
  static void on_vanished(GDBusConnection*, const char*, gpointer);
  static void on_signal(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*, gpointer);
  static void on_reply(GObject*, GAsyncResult*, gpointer);
  void ask();
  void report(bool present);
  void drop_question();

  GDBusConnection* bus_;
  std::function<void(bool)> on_change_;
  int timeout_ms_;
  guint name_watch_ = 0, registered_ = 0, unregistered_ = 0;
  GCancellable* question_ = nullptr;  // the property call in flight
  bool owned_ = false, present_ = false, reported_ = false;
};

}  // namespace corvane::platform
