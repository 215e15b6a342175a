#pragma once
// One WebKit context per browser data folder, each with its own cookies and
// storage under the application data folder and its own caches under the
// application cache folder, and each serving the program's own pages under
// corvane://localhost/.
#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include <webkit2/webkit2.h>

#include "core/result.hpp"

namespace corvane::platform {

struct WebContextOptions {
  std::filesystem::path data_folder;    // the application data folder
  std::filesystem::path cache_folder;   // the application cache folder
  std::string content_security_policy;  // sent with every local page
  // Test builds: a proxy for every request and the certificate of the service host.
  std::string proxy_url;
  std::chrono::seconds memory_check_period{30};  // of each web process
  std::string trusted_certificate_file;
  std::string trusted_certificate_host;
};

class WebContexts {
 public:
  explicit WebContexts(WebContextOptions options) : options_(std::move(options)) {}
  ~WebContexts();
  WebContexts(const WebContexts&) = delete;
  WebContexts& operator=(const WebContexts&) = delete;

  // The context of one browser data folder ("local-panel", "pulse-panel",
  // "wallet-browser"), made on first use. Fails when its folders cannot be made.
  Result<WebKitWebContext*> get(const std::string& folder_name);

 private:
  WebContextOptions options_;
  std::map<std::string, WebKitWebContext*> contexts_;
};

}  // namespace corvane::platform
