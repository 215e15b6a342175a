#pragma once
// Serves the embedded pages under corvane://localhost/ with their MIME types
// and the content-security policy as a response header.
#include <string>

#include <webkit2/webkit2.h>

namespace corvane::platform {

void register_local_scheme(WebKitWebContext* context, const std::string& content_security_policy);

}  // namespace corvane::platform
