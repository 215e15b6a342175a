#include "platform/icon/png_icon.hpp"

#include <gio/gio.h>

namespace corvane::platform {

Result<GdkPixbuf*> decode_png_icon(const std::string& png) {
  GInputStream* stream = g_memory_input_stream_new_from_data(png.data(), static_cast<gssize>(png.size()), nullptr);
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream(stream, nullptr, &error);
  g_object_unref(stream);
  if (!pixbuf) {
    std::string message = error ? error->message : "cannot decode the application icon";
    if (error) g_error_free(error);
    return fail(message);
  }
  if (gdk_pixbuf_get_has_alpha(pixbuf)) return pixbuf;
  GdkPixbuf* rgba = gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
  g_object_unref(pixbuf);
  return rgba;
}

}  // namespace corvane::platform
