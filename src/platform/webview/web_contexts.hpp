#pragma once
// One WebKit context per browser data folder, each with its own cookies and
// storage under the application data folder and its own caches under the
// application cache folder, and each serving the program's own pages under
// corvane://localhost/. The network process of each is watched, since WebKit
// says nothing when one ends.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include <webkit2/webkit2.h>

#include "core/result.hpp"
#include "platform/webview/network_processes.hpp"

namespace corvane::platform {

struct WebContextOptions {
  std::filesystem::path data_folder;    // the application data folder
  std::filesystem::path cache_folder;   // the application cache folder
  std::string content_security_policy;  // sent with every local page
  // Test builds: a proxy for every request and the certificate of the service host.
  std::string proxy_url;
  std::chrono::seconds memory_check_period{30};  // of each web process
  // A web process whose memory passes this is ended (WebKit's memory limit,
  // with its release of caches from half of it on). Zero: WebKit's default,
  // which never ends one.
  std::size_t web_process_memory_limit_mib = 0;
  // How long after a network process ended its views load again.
  std::chrono::milliseconds network_settle{500};
  std::string trusted_certificate_file;
  std::string trusted_certificate_host;
};

class WebContexts {
 public:
  explicit WebContexts(WebContextOptions options);
  ~WebContexts();
  WebContexts(const WebContexts&) = delete;
  WebContexts& operator=(const WebContexts&) = delete;

  // The context of one browser data folder ("local-panel", "pulse-panel",
  // "wallet-browser"), made on first use. Fails when its folders cannot be made.
  Result<WebKitWebContext*> get(const std::string& folder_name);

  // Watches the network process of context from now on, unless one is
  // watched; a page of the context that just loaded makes sure one runs.
  void watch_network_process(WebKitWebContext* context);
  // Called on the main thread when a watched network process has ended.
  void on_network_process_ended(std::function<void(WebKitWebContext*, const std::string& folder_name)> ended) {
    network_ended_ = std::move(ended);
  }

 private:
  std::vector<std::filesystem::path> folders_of(const std::string& folder_name) const;
  // Test builds: the service host's certificate, trusted by the context's network process.
  void allow_test_certificate(WebKitWebContext* context) const;
  WebContextOptions options_;
  std::map<std::string, WebKitWebContext*> contexts_;
  std::function<void(WebKitWebContext*, const std::string&)> network_ended_;
  NetworkProcessWatch network_;
};

}  // namespace corvane::platform
