#include "platform/browser/default_handler.hpp"

#include <gio/gio.h>

namespace corvane::platform {

bool launch_default_handler(const std::string& uri) {
  GError* error = nullptr;
  const gboolean ok = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
  if (error) g_error_free(error);
  return ok == TRUE;
}

}  // namespace corvane::platform
