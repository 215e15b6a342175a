#include "platform/browser/gio_uri_launcher.hpp"

#include <gio/gio.h>

namespace corvane {

bool GioUriLauncher::launch(const std::string& uri) {
  GError* error = nullptr;
  const gboolean ok = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
  if (error) g_error_free(error);
  return ok == TRUE;
}

}  // namespace corvane
