/*
 * Puts an icon with a menu into the desktop's tray and turns the tray host's D-Bus calls into
 * calls on TrayHandlers. SniTray::create exports the item object and its menu first, then asks for
 * the bus name and follows the watcher, so a host that learns the name finds something behind it.
 * After that the main loop drives everything: property reads go through on_get to property(),
 * clicks through on_method, and menu choices through the signal connected in apply_menu. Whether
 * the icon can be seen depends on two facts that arrive separately, the bus name and the answer of
 * TrayHostWatch, and report_host joins them into one yes or no.
 */
#include "platform/tray/sni_tray.hpp"

#include <libdbusmenu-glib/client.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <cstdio>

#include "platform/icon/png_icon.hpp"
#include "platform/main_loop/main_thread.hpp"

namespace corvane::platform {

namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";

// GDBus checks incoming calls against this description before it calls the vtable, so a new
// property needs an entry here as well as a branch in property(). Each property is read-only,
// which is why the vtable in create has no setter.
constexpr const char* kIntrospection = R"xml(<node>
 <interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="WindowId" type="i" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionIconName" type="s" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <property name="Menu" type="o" access="read"/>
  <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
  <signal name="NewTitle"/>
  <signal name="NewIcon"/>
  <signal name="NewToolTip"/>
  <signal name="NewStatus"><arg name="status" type="s"/></signal>
 </interface>
</node>)xml";

// IconPixmap wants ARGB32 in network byte order, row by row.
Result<GVariant*> decode_pixmap(const std::string& png) {
  // Returns an array holding a single (width, height, bytes) entry, as a full reference the caller
  // must release, or the decoder's error.
  auto decoded = decode_png_icon(png);
  if (!decoded.ok()) return fail(decoded.error());
  GdkPixbuf* rgba = *decoded;
  const int w = gdk_pixbuf_get_width(rgba), h = gdk_pixbuf_get_height(rgba);
  // The stride may be larger than w * 4 because pixbuf rows can be padded; the output has no
  // padding, so the two offsets are computed separately below.
  const int stride = gdk_pixbuf_get_rowstride(rgba);
  const guchar* px = gdk_pixbuf_read_pixels(rgba);
  // Widened to size_t before multiplying, so the product is not formed in int. A 16 by 16 icon
  // takes 1024 bytes.
  std::string argb(static_cast<std::size_t>(w) * h * 4, '\0');
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Alpha moves from last to first: a pixel stored as 33 66 cc ff goes out as ff 33 66 cc.
      // With w = 16, the pixel at x = 3, y = 2 is written at (2 * 16 + 3) * 4 = 140.
      const guchar* p = px + y * stride + x * 4;
      char* o = &argb[(static_cast<std::size_t>(y) * w + x) * 4];
      o[0] = static_cast<char>(p[3]);
      o[1] = static_cast<char>(p[0]);
      o[2] = static_cast<char>(p[1]);
      o[3] = static_cast<char>(p[2]);
    }
  g_object_unref(rgba);
  // Copies argb, so the variant does not depend on the local string. The builder then consumes its
  // floating reference through the @ay format.
  GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  g_variant_builder_add(&builder, "(ii@ay)", w, h, bytes);
  // Sinking the floating reference makes it an ordinary one, so property() can hand out the same
  // variant repeatedly and the destructor can drop the last reference.
  return g_variant_ref_sink(g_variant_builder_end(&builder));
}

}  // namespace

Result<std::shared_ptr<SniTray>> SniTray::create(const std::string& id, const std::string& icon_name,
                                                 const std::string& png, const std::string& tooltip,
                                                 const std::vector<shell::TrayItem>& menu, TrayHandlers handlers) {
  // The icon is decoded before the bus is touched, so a bad PNG fails with nothing exported.
  auto pixmap = decode_pixmap(png);
  if (!pixmap.ok()) return fail(pixmap.error());
  std::shared_ptr<SniTray> tray(new SniTray());
  tray->id_ = id;
  tray->icon_name_ = icon_name;
  tray->tooltip_ = tooltip;
  // From here the tray owns the pixmap. Each early return below lets the shared_ptr destroy the
  // half-built tray, and the destructor skips whatever is still null or zero.
  tray->pixmap_ = *pixmap;
  tray->handlers_ = std::move(handlers);

  GError* error = nullptr;
  tray->bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!tray->bus_) {
    std::string message = std::string("No session bus for the tray: ") + (error ? error->message : "");
    if (error) g_error_free(error);
    return fail(message);
  }
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  static const GDBusInterfaceVTable vtable{on_method, on_get, nullptr, {}};
  // The callbacks get a raw pointer to the tray, so the registration must end no later than the
  // tray does; the destructor sees to that. The node description can be released right after, as
  // the registration holds its own reference to the interface.
  tray->registration_ = g_dbus_connection_register_object(tray->bus_, kItemPath, node->interfaces[0], &vtable,
                                                          tray.get(), nullptr, &error);
  g_dbus_node_info_unref(node);
  if (!tray->registration_) {
    std::string message = std::string("Cannot export the tray icon: ") + (error ? error->message : "");
    if (error) g_error_free(error);
    return fail(message);
  }

  // The server must exist before apply_menu, which hands it the root entry. Its path is the one
  // the Menu property gives to hosts.
  tray->menu_server_ = dbusmenu_server_new(kMenuPath);
  tray->apply_menu(menu);

  // For process 4321 this gives org.kde.StatusNotifierItem-4321-1. It has to be set before the
  // watcher is followed, because on_watcher sends it.
  tray->bus_name_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
  // Without the name no host reaches the item: refused (another connection
  // holds it, or the bus's rules) or taken away, it counts as no host, as
  // when the watcher goes. Not queued for it: a refusal is told at once.
  tray->owner_ = g_bus_own_name_on_connection(tray->bus_, tray->bus_name_.c_str(),
                                              G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, on_name_acquired, on_name_lost,
                                              tray.get(), nullptr);
  // A tray host learns of the item from the watcher, which forgets it when
  // it ends: every watcher that appears, now or later, is told.
  tray->watcher_watch_ = g_bus_watch_name_on_connection(tray->bus_, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                        on_watcher, nullptr, tray.get(), nullptr);
  // Without an on_host handler there is no host watch, and report_host stops at its check for one.
  // That is what lets report_host call the handler without testing it.
  if (tray->handlers_.on_host) {
    SniTray* self = tray.get();
    // The watch's own answer is ignored here because report_host reads it again from the watch and
    // combines it with the state of the name.
    tray->host_watch_ = std::make_unique<TrayHostWatch>(tray->bus_, [self](bool) { self->report_host(); });
  }
  return tray;
}

// Runs each time a watcher takes its name. The call passes no reply callback, so a watcher that
// refuses or stays silent goes unnoticed here; whether a host is present is learned through
// host_watch_ instead.
void SniTray::on_watcher(GDBusConnection* bus, const char*, const char*, gpointer data) {
  auto* self = static_cast<SniTray*>(data);
  g_dbus_connection_call(bus, kWatcherName, "/StatusNotifierWatcher", kWatcherName, "RegisterStatusNotifierItem",
                         g_variant_new("(s)", self->bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000,
                         nullptr, nullptr, nullptr);
}

// Owning the name is only half of the answer: report_host stays silent until the host watch has
// answered too.
void SniTray::on_name_acquired(GDBusConnection*, const char*, gpointer data) {
  auto* self = static_cast<SniTray*>(data);
  self->name_ = Name::Owned;
  self->report_host();
}

// Covers a refusal, a later loss and a closed connection. The previous state tells the first two
// apart: Asked means the name was never held, Owned means it was taken away.
void SniTray::on_name_lost(GDBusConnection* bus, const char*, gpointer data) {
  auto* self = static_cast<SniTray*>(data);
  // A loss can be signalled again, for instance when the connection closes after a refusal; the
  // message is printed and the state reported once.
  if (self->name_ == Name::Lost) return;
  const bool was_owned = self->name_ == Name::Owned;
  self->name_ = Name::Lost;
  if (!bus) {
    std::fprintf(stderr, "The tray icon is gone: the session bus connection closed\n");
  } else if (was_owned) {
    std::fprintf(stderr, "The tray icon is gone: the session bus took its name %s away\n", self->bus_name_.c_str());
  } else {
    std::fprintf(stderr, "The tray icon is gone: the session bus refused it the name %s\n", self->bus_name_.c_str());
  }
  self->report_host();
}

// Calls on_host with the first decided answer and then only on a change. With the name owned and
// no host the handler gets false; when a host registers it gets true; if the name is then lost it
// gets false again, and later host changes are swallowed because present stays false.
void SniTray::report_host() {
  // Decided once the bus has answered for the name and the watch has answered.
  if (name_ == Name::Asked || !host_watch_ || !host_watch_->answered()) return;
  const bool present = name_ == Name::Owned && host_watch_->present();
  if (host_reported_ && present == host_present_) return;
  // Stored before the handler runs, so a nested call sees the new state and does not repeat it.
  host_reported_ = true;
  host_present_ = present;
  handlers_.on_host(present);
}

SniTray::~SniTray() {
  // Goes first because its callback calls report_host on this object. The bus reference is dropped
  // only after the watches, the name and the registration that use it.
  host_watch_.reset();
  if (watcher_watch_) g_bus_unwatch_name(watcher_watch_);
  if (menu_server_) g_object_unref(menu_server_);
  if (owner_) g_bus_unown_name(owner_);
  if (registration_) g_dbus_connection_unregister_object(bus_, registration_);
  if (bus_) g_object_unref(bus_);
  if (pixmap_) g_variant_unref(pixmap_);
}

// Builds a whole new tree and swaps it in as the root, so there is no merging with the previous
// entries. An empty list gives a root without children. Must run on the main thread, as set_menu
// arranges.
void SniTray::apply_menu(const std::vector<shell::TrayItem>& items) {
  DbusmenuMenuitem* root = dbusmenu_menuitem_new();
  for (const auto& item : items) {
    DbusmenuMenuitem* entry = dbusmenu_menuitem_new();
    if (item.separator()) {
      dbusmenu_menuitem_property_set(entry, DBUSMENU_MENUITEM_PROP_TYPE, DBUSMENU_CLIENT_TYPES_SEPARATOR);
    } else {
      dbusmenu_menuitem_property_set(entry, DBUSMENU_MENUITEM_PROP_LABEL, item.label.c_str());
      dbusmenu_menuitem_property_set_bool(entry, DBUSMENU_MENUITEM_PROP_ENABLED, TRUE);
      // The entry keeps its own copy of the id, freed together with the entry, because items
      // belongs to the caller and may be gone when the user clicks.
      g_object_set_data_full(G_OBJECT(entry), "corvane-id", g_strdup(item.id.c_str()), g_free);
      g_signal_connect(entry, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                       G_CALLBACK(+[](DbusmenuMenuitem* mi, guint, gpointer data) {
                         auto* self = static_cast<SniTray*>(data);
                         const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(mi), "corvane-id"));
                         // Acted on after the host's call is answered: "tray-exit" ends the process.
                         if (id && self->handlers_.on_menu) {
                           // The id is copied again for the posted task: a set_menu in between can
                           // free the entry that holds the string.
                           post_to_main([self, item = std::string(id)] { self->handlers_.on_menu(item); });
                         }
                       }),
                       this);
    }
    dbusmenu_menuitem_child_append(root, entry);
    // The parent holds its own reference to the child, so this drops only the one from creation.
    // The same goes for the root and the server below.
    g_object_unref(entry);
  }
  dbusmenu_server_set_root(menu_server_, root);
  g_object_unref(root);
}

// The signal carries no text: it tells hosts to read the ToolTip property again, so tooltip_ has
// to be changed before it is emitted. The result of the emission is not looked at, and the status
// returned is always success.
Status SniTray::set_tooltip(const std::string& text) {
  call_on_main([&] {
    tooltip_ = text;
    g_dbus_connection_emit_signal(bus_, nullptr, kItemPath, kItemInterface, "NewToolTip", nullptr, nullptr);
  });
  return {};
}

Status SniTray::set_menu(const std::vector<shell::TrayItem>& items) {
  call_on_main([&] { apply_menu(items); });
  return {};
}

// Returns null for a name it does not know, and on_get turns that into a D-Bus error. The new
// values are floating and GDBus consumes them.
GVariant* SniTray::property(const char* name) {
  std::string p = name;
  if (p == "Category") return g_variant_new_string("ApplicationStatus");
  if (p == "Id") return g_variant_new_string(id_.c_str());
  if (p == "Title") return g_variant_new_string("Corvane Desktop");
  if (p == "Status") return g_variant_new_string("Active");
  if (p == "WindowId") return g_variant_new_int32(0);
  if (p == "IconName") return g_variant_new_string(icon_name_.c_str());
  if (p == "AttentionIconName") return g_variant_new_string("");
  // GDBus drops one reference from a value that is not floating, so an extra one is taken here;
  // without it a few reads would free pixmap_ while the tray still uses it.
  if (p == "IconPixmap") return g_variant_ref(pixmap_);
  if (p == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (p == "Menu") return g_variant_new_object_path(kMenuPath);
  // The fields are icon name, icon pixmaps, title and description. The text goes out as the title,
  // with the array of pixmaps empty.
  if (p == "ToolTip") {
    return g_variant_new("(s@a(iiay)ss)", "", g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                         tooltip_.c_str(), "");
  }
  return nullptr;
}

GVariant* SniTray::on_get(GDBusConnection*, const char*, const char*, const char*, const char* name, GError** error,
                          gpointer data) {
  GVariant* v = static_cast<SniTray*>(data)->property(name);
  if (!v) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", name);
  return v;
}

// The same answer serves the four methods, since none of them returns a value. It is sent before
// the handler runs, so the host does not wait for what the click sets off. ContextMenu,
// SecondaryActivate and Scroll arrive as Other, and their arguments are dropped.
void SniTray::on_method(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant*,
                        GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<SniTray*>(data);
  g_dbus_method_invocation_return_value(invocation, nullptr);
  // Activate is the host's left click; the menu opens from the exported menu.
  std::string m = method;
  if (self->handlers_.on_icon)
    self->handlers_.on_icon(m == "Activate" ? shell::TrayClick::LeftRelease : shell::TrayClick::Other);
}

}  // namespace corvane::platform
