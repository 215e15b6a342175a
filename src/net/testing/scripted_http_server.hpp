#pragma once
// Loopback HTTP/HTTPS server for tests, scripted per path, that records every request.
// It listens on 127.0.0.1 only, answers one request per connection and closes it,
// and stops by itself (all threads joined) when destroyed. Every wait in it is
// bounded and ends early when the server stops. Request bodies are read by their
// Content-Length (chunked request bodies are not supported).
//
// HTTPS under the real host name:
//   TestCa ca;
//   auto cert = ca.issue({"corvane.app"});
//   ScriptedHttpServer server({cert.cert_file, cert.key_file});
//   server.on("/api/desktop/key", ScriptedReply::json(R"({"key":"..."})"));
//   HttpSettings http;
//   http.ca_file = ca.ca_file();
//   http.connect_to = {server.connect_to("corvane.app")};
//   // now "https://corvane.app/api/desktop/key" reaches the server
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace corvane::net::testing_http {

struct RecordedRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::string path;    // target without the query
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::optional<std::string> header(std::string_view name) const;  // case-insensitive
};

struct ScriptedReply {
  int status = 200;
  std::string reason;  // empty: a standard phrase for the status
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool content_length = true;  // add "Content-Length" for the full body

  std::chrono::milliseconds delay{0};  // wait before sending anything
  bool stall_after_headers = false;    // send the head, then hold the connection silent
  std::optional<std::size_t> close_after;  // send only this many body bytes, then close
  std::optional<std::string> raw;          // bytes sent verbatim in place of the reply

  static ScriptedReply json(std::string body, int status = 200);
  static ScriptedReply text(std::string body, int status = 200);
};

using ScriptedHandler = std::function<ScriptedReply(const RecordedRequest&)>;

class ScriptedHttpServer {
 public:
  struct Tls {
    std::filesystem::path cert_file;
    std::filesystem::path key_file;
  };

  ScriptedHttpServer();                    // plain HTTP
  explicit ScriptedHttpServer(Tls tls);    // HTTPS
  ~ScriptedHttpServer();
  ScriptedHttpServer(const ScriptedHttpServer&) = delete;
  ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>" + path (https for a TLS server).
  std::string url(std::string_view path) const;
  // CURLOPT_CONNECT_TO entry mapping host:public_port to this server.
  std::string connect_to(std::string_view host, int public_port = 443) const;

  // Replies for a path (the target without its query); the last call for a path wins.
  void on(std::string path, ScriptedReply reply);
  void on(std::string path, ScriptedHandler handler);
  // Reply for paths without a script (default: 404 with an empty body).
  void otherwise(ScriptedReply reply);

  std::vector<RecordedRequest> requests() const;
  std::size_t request_count() const;
  std::size_t connection_count() const { return connections_.load(); }

 private:
  void start();
  void accept_loop();
  void serve(int fd);
  ScriptedReply reply_for(const RecordedRequest& request);

  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  void* tls_ctx_ = nullptr;  // SSL_CTX*
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> connections_{0};
  mutable std::mutex mutex_;
  std::map<std::string, ScriptedHandler> routes_;
  ScriptedHandler fallback_;
  std::vector<RecordedRequest> requests_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

}  // namespace corvane::net::testing_http
