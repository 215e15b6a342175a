#pragma once
// The desktop's default handler for a URI, through GIO
// (g_app_info_launch_default_for_uri). Which URIs may go there is the shell's
// decision, not this layer's.
#include <string>

namespace corvane::platform {

// True when the desktop accepted the URI.
bool launch_default_handler(const std::string& uri);

}  // namespace corvane::platform
