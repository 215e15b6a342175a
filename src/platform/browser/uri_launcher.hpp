#pragma once
// Hands a URI to the desktop's default handler. Behind an interface so that
// tests record the calls instead of starting a browser.
#include <string>

namespace corvane {

class UriLauncher {
 public:
  virtual ~UriLauncher() = default;
  // True when the desktop accepted the URI.
  virtual bool launch(const std::string& uri) = 0;
};

}  // namespace corvane
