/*
 * Keeps a single yes or no up to date from three sources: the owner of the watcher's name, its two
 * host signals, and a property read that settles what those leave open. When the name appears,
 * ask() starts the read and on_reply passes the result to report(); when it vanishes the answer is
 * no without asking. At most one question counts at a time, held in question_, and newer news
 * cancels it so that an old answer cannot overwrite a later one. The callbacks run from the main
 * loop and share their state without locks.
 */
#include "platform/tray/tray_host_watch.hpp"

namespace corvane::platform {

namespace {
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
}  // namespace

// Keeps its own reference to the bus for the unsubscribing in the destructor. The signals are
// subscribed before the name is watched, so a host change that follows the first question is
// heard.
TrayHostWatch::TrayHostWatch(GDBusConnection* bus, std::function<void(bool)> on_change,
                             std::chrono::milliseconds call_timeout)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))),
      on_change_(std::move(on_change)),
      timeout_ms_(static_cast<int>(call_timeout.count())) {
  // Signals matched by the well-known name reach us from whoever owns it now.
  registered_ = g_dbus_connection_signal_subscribe(bus_, kWatcherName, kWatcherName, "StatusNotifierHostRegistered",
                                                   kWatcherPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this,
                                                   nullptr);
  unregistered_ = g_dbus_connection_signal_subscribe(bus_, kWatcherName, kWatcherName,
                                                     "StatusNotifierHostUnregistered", kWatcherPath, nullptr,
                                                     G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr);
  name_watch_ = g_bus_watch_name_on_connection(bus_, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE, on_appeared,
                                               on_vanished, this, nullptr);
}

// The pending question is cancelled first: its reply still arrives later, and the cancelled error
// is how on_reply knows not to touch this object.
TrayHostWatch::~TrayHostWatch() {
  drop_question();
  if (name_watch_) g_bus_unwatch_name(name_watch_);
  if (registered_) g_dbus_connection_signal_unsubscribe(bus_, registered_);
  if (unregistered_) g_dbus_connection_signal_unsubscribe(bus_, unregistered_);
  g_object_unref(bus_);
}

void TrayHostWatch::on_appeared(GDBusConnection*, const char*, const char*, gpointer data) {
  auto* self = static_cast<TrayHostWatch*>(data);
  self->owned_ = true;
  self->ask();
}

// GDBus also calls this at the start when nobody owns the name, which makes "no host" the first
// answer on a desktop without a watcher.
void TrayHostWatch::on_vanished(GDBusConnection*, const char*, gpointer data) {
  auto* self = static_cast<TrayHostWatch*>(data);
  self->owned_ = false;
  self->drop_question();
  self->report(false);
}

void TrayHostWatch::on_signal(GDBusConnection*, const char*, const char*, const char*, const char* member, GVariant*,
                              gpointer data) {
  auto* self = static_cast<TrayHostWatch*>(data);
  // Without a known owner the signal is ignored; on_appeared asks for the full state anyway.
  if (!self->owned_) return;
  if (g_strcmp0(member, "StatusNotifierHostRegistered") == 0) {
    self->drop_question();  // an answer asked before the signal is older than it
    self->report(true);
  } else {
    // Another host may still be there: the watcher knows.
    self->ask();
  }
}

// Replaces any question still in flight, so two quick signals leave only the later read able to
// report.
void TrayHostWatch::ask() {
  drop_question();
  question_ = g_cancellable_new();
  g_dbus_connection_call(bus_, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"),
                         G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout_ms_, question_, on_reply,
                         this);
}

// Runs once for each question, including the dropped ones. A timeout, a D-Bus error and a value
// that is not a boolean all end as "no host".
void TrayHostWatch::on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (!reply && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    // Dropped, perhaps with the watch itself: data may be gone.
    g_error_free(error);
    return;
  }
  auto* self = static_cast<TrayHostWatch*>(data);
  // A question that was replaced ends in the cancelled branch above, so the one cleared here is
  // the one just answered.
  g_clear_object(&self->question_);
  bool present = false;
  if (reply) {
    GVariant* value = nullptr;
    // Unpacking the "v" gives a new reference to the inner value, so both it and the reply have to
    // be released.
    g_variant_get(reply, "(v)", &value);
    present = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
    g_variant_unref(value);
    g_variant_unref(reply);
  }
  // A watcher that does not answer, or answers nonsense, shows no icon we can rely on.
  if (error) g_error_free(error);
  self->report(present);
}

// Cancelling does not wait for the call to end. The call holds its own reference to the
// cancellable, so ours can be dropped at once.
void TrayHostWatch::drop_question() {
  if (!question_) return;
  g_cancellable_cancel(question_);
  g_clear_object(&question_);
}

// Until reported_ is set even a "no" goes out, although present_ starts as false; a second "no" is
// then dropped. Both fields are stored before the callback, because SniTray::report_host reads
// them back through answered() and present().
void TrayHostWatch::report(bool present) {
  if (reported_ && present == present_) return;
  reported_ = true;
  present_ = present;
  if (on_change_) on_change_(present);
}

}  // namespace corvane::platform
