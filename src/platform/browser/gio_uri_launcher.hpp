#pragma once
// The desktop's default handler through GIO (g_app_info_launch_default_for_uri).
#include "platform/browser/uri_launcher.hpp"

namespace corvane {

class GioUriLauncher final : public UriLauncher {
 public:
  bool launch(const std::string& uri) override;
};

}  // namespace corvane
