#pragma once
// The identity-renewal script installed into the web view "main".
#include <string>

#include "core/settings.hpp"

namespace corvane::pairing {

// The embedded script called with its configuration, ready to install as a
// document-start script. The configuration is JSON with "</" and the line
// separators escaped, so no text can close the script or break its line.
std::string identity_renewal_script(const std::string& service_origin, const MiningSettings& settings);

}  // namespace corvane::pairing
