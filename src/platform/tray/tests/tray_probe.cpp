// The tray item on the session bus of the environment, for a test that
// starts and stops watchers around it: prints the item's bus name, then
// "host yes" or "host no" for the first answer of its tray-host watch and
// every change after it, and runs the main loop until it is killed.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>

#include "platform/tray/sni_tray.hpp"

int main() {
  GdkPixbuf* pixels = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 16, 16);
  gdk_pixbuf_fill(pixels, 0x3366ccff);
  gchar* png = nullptr;
  gsize size = 0;
  if (!gdk_pixbuf_save_to_buffer(pixels, &png, &size, "png", nullptr, nullptr)) return 2;
  g_object_unref(pixels);
  corvane::platform::TrayHandlers handlers;
  handlers.on_host = [](bool present) {
    std::printf("host %s\n", present ? "yes" : "no");
    std::fflush(stdout);
  };
  auto tray = corvane::platform::SniTray::create("corvane-tray", "com.corvane.desktop.prototype",
                                                 std::string(png, size), "Corvane Desktop", {}, std::move(handlers));
  g_free(png);
  if (!tray.ok()) {
    std::fprintf(stderr, "%s\n", tray.error().c_str());
    return 1;
  }
  std::printf("%s\n", (*tray)->bus_name().c_str());
  std::fflush(stdout);
  g_main_loop_run(g_main_loop_new(nullptr, FALSE));
  return 0;
}
