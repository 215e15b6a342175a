#pragma once
// The tray icon as a StatusNotifierItem of our own on the session bus, with
// its menu exported through libdbusmenu: the tray host calls Activate on a
// left click and shows the exported menu on a right click.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gio/gio.h>

#include "platform/tray/tray_host_watch.hpp"
#include "shell/tray.hpp"

typedef struct _DbusmenuServer DbusmenuServer;
typedef struct _DbusmenuMenuitem DbusmenuMenuitem;

namespace corvane::platform {

struct TrayHandlers {
  std::function<void(const std::string& id)> on_menu;
  std::function<void(shell::TrayClick)> on_icon;
  // Whether a tray host shows the icon: the first answer, then each change.
  // No host once the item's bus name was refused or taken away (a line on
  // standard error tells): no host can reach the item any more.
  std::function<void(bool present)> on_host;
};

class SniTray final : public shell::TrayIcon {
 public:
  // Exports the item with the icon (its theme name, so that the host picks
  // the size, and PNG bytes for hosts without the theme), the tooltip and
  // the menu, then asks the watcher to show it: at once when one runs, and
  // again whenever one starts (a panel that starts later or restarts).
  static Result<std::shared_ptr<SniTray>> create(const std::string& id, const std::string& icon_name,
                                                 const std::string& png, const std::string& tooltip,
                                                 const std::vector<shell::TrayItem>& menu, TrayHandlers handlers);
  ~SniTray() override;

  // shell::TrayIcon; both may be called from any thread.
  Status set_tooltip(const std::string& text) override;
  Status set_menu(const std::vector<shell::TrayItem>& items) override;

  const std::string& bus_name() const { return bus_name_; }

 private:
  SniTray() = default;
  void apply_menu(const std::vector<shell::TrayItem>& items);
  GVariant* property(const char* name);
  static void on_method(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
                        GDBusMethodInvocation*, gpointer);
  static GVariant* on_get(GDBusConnection*, const char*, const char*, const char*, const char*, GError**, gpointer);

  static void on_watcher(GDBusConnection*, const char*, const char*, gpointer);
  static void on_name_acquired(GDBusConnection*, const char*, gpointer);
  static void on_name_lost(GDBusConnection*, const char*, gpointer);
  void report_host();

  enum class Name { Asked, Owned, Lost };

  std::string id_, icon_name_, tooltip_, bus_name_;
  Name name_ = Name::Asked;
  bool host_reported_ = false, host_present_ = false;
  GVariant* pixmap_ = nullptr;  // a(iiay), floating reference sunk
  GDBusConnection* bus_ = nullptr;
  guint registration_ = 0, owner_ = 0, watcher_watch_ = 0;
  DbusmenuServer* menu_server_ = nullptr;
  TrayHandlers handlers_;
  std::unique_ptr<TrayHostWatch> host_watch_;
};

}  // namespace corvane::platform
