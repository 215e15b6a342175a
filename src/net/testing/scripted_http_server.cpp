/*
 * Runs a small HTTP/1.1 server on the loopback interface, inside the calling process, which
 * records requests and answers them from registered routes. The constructor starts one acceptor
 * thread, which hands each accepted connection to its own worker; the worker does the optional TLS
 * handshake, reads one request, looks up the reply, sends it and closes. Routes, fallback,
 * recorded requests and the worker list share one mutex. Socket waits and reply delays poll the
 * stopping flag, so the destructor can join the threads without sitting out the long limits.
 */
#include "net/testing/scripted_http_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "net/header_text.hpp"

namespace corvane::net::testing_http {
namespace {

using net::iequals;
using net::trim;

using Clock = std::chrono::steady_clock;
// Longest single sleep or poll, and so roughly how late a waiting thread notices the stopping
// flag.
constexpr auto kTick = std::chrono::milliseconds(20);
constexpr auto kIoLimit = std::chrono::seconds(10);      // one read or write stage
constexpr auto kStallLimit = std::chrono::seconds(60);   // a stalled reply at most
constexpr std::size_t kMaxHead = 64 * 1024;
constexpr std::size_t kMaxBody = 64 * 1024 * 1024;

std::string reason_for(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// One accepted connection, plain or TLS, on a non-blocking socket. Every wait
// polls in short ticks so that a stopping server ends it at once.
class Connection {
 public:
  // Takes over both handles: the destructor frees `ssl` and closes `fd`. The flag is held by
  // reference and must outlive the connection.
  Connection(int fd, SSL* ssl, const std::atomic<bool>& stopping) : fd_(fd), ssl_(ssl), stopping_(stopping) {}
  ~Connection() {
    if (ssl_) {
      SSL_shutdown(ssl_);
      SSL_free(ssl_);
    }
    ::close(fd_);
  }

  bool handshake() {
    if (!ssl_) return true;
    const auto deadline = Clock::now() + kIoLimit;
    for (;;) {
      const int r = SSL_accept(ssl_);
      if (r == 1) return true;
      if (!wait(SSL_get_error(ssl_, r), deadline)) return false;
    }
  }

  // Some bytes, or 0 on close, error, time-out or stop.
  std::size_t read_some(char* buf, std::size_t size) {
    // The limit starts anew with each call, so a peer that keeps sending a little is not cut off
    // by it.
    const auto deadline = Clock::now() + kIoLimit;
    for (;;) {
      if (ssl_) {
        const int r = SSL_read(ssl_, buf, static_cast<int>(size));
        if (r > 0) return static_cast<std::size_t>(r);
        if (!wait(SSL_get_error(ssl_, r), deadline)) return 0;
      } else {
        const ssize_t r = ::recv(fd_, buf, size, 0);
        if (r > 0) return static_cast<std::size_t>(r);
        if (r == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return 0;
        if (!wait(SSL_ERROR_WANT_READ, deadline)) return 0;
      }
    }
  }

  bool write_all(std::string_view data) {
    const auto deadline = Clock::now() + kIoLimit;
    while (!data.empty()) {
      if (ssl_) {
        // After a WANT_READ or WANT_WRITE, OpenSSL expects the same write again; `data` moves on
        // only after success, so the retry passes the same pointer and length.
        const int r = SSL_write(ssl_, data.data(), static_cast<int>(data.size()));
        if (r > 0) {
          data.remove_prefix(static_cast<std::size_t>(r));
          continue;
        }
        if (!wait(SSL_get_error(ssl_, r), deadline)) return false;
      } else {
        const ssize_t r = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
        if (r > 0) {
          data.remove_prefix(static_cast<std::size_t>(r));
          continue;
        }
        if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
        if (!wait(SSL_ERROR_WANT_WRITE, deadline)) return false;
      }
    }
    return true;
  }

  // Holds the connection silent until the peer leaves, the server stops or the limit passes.
  void stall() {
    const auto deadline = Clock::now() + kStallLimit;
    while (!stopping_ && Clock::now() < deadline) {
      // The raw socket is watched even under TLS: only the peer's leaving matters here, so nothing
      // needs decrypting.
      pollfd p{fd_, POLLIN, 0};
      const int r = ::poll(&p, 1, static_cast<int>(kTick.count()));
      if (r > 0) {
        char c;
        const ssize_t n = ::recv(fd_, &c, 1, MSG_PEEK);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return;
        if (n > 0) {  // the peer may send TLS alerts or more data: drain and go on waiting
          char sink[512];
          (void)::recv(fd_, sink, sizeof sink, 0);
        }
      }
    }
  }

  // Abrupt end: no TLS close_notify, so the peer sees a truncated transfer.
  void drop() {
    if (ssl_) {
      SSL_set_quiet_shutdown(ssl_, 1);
      SSL_free(ssl_);
      // Keeps the destructor from sending close_notify or freeing the session twice; the
      // descriptor stays open until the destructor closes it.
      ssl_ = nullptr;
    }
    ::shutdown(fd_, SHUT_RDWR);
  }

 private:
  // True when the socket is ready for a retry, false when the caller must give up: any other SSL
  // error, a failed poll, the deadline or a stop. Plain sockets borrow the two WANT codes to
  // choose the direction.
  bool wait(int ssl_error, Clock::time_point deadline) {
    short events;
    if (ssl_error == SSL_ERROR_WANT_READ) events = POLLIN;
    else if (ssl_error == SSL_ERROR_WANT_WRITE) events = POLLOUT;
    else return false;
    while (!stopping_ && Clock::now() < deadline) {
      pollfd p{fd_, events, 0};
      const int r = ::poll(&p, 1, static_cast<int>(kTick.count()));
      if (r > 0) return true;
      if (r < 0 && errno != EINTR) return false;
    }
    return false;
  }

  int fd_;
  SSL* ssl_;
  const std::atomic<bool>& stopping_;
};

// `buffer` collects raw bytes across reads and may already hold the start of the body when the
// head ends. Returns nullopt if the peer goes silent or leaves early, or if the request line,
// length or size is unacceptable.
std::optional<RecordedRequest> read_request(Connection& c, std::string& buffer) {
  char chunk[16384];
  std::size_t end;
  while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
    // Checked before each read, so the buffer can pass the limit by one chunk: at 65536 bytes
    // another 16384 may still come in and complete the head.
    if (buffer.size() > kMaxHead) return std::nullopt;
    const std::size_t n = c.read_some(chunk, sizeof chunk);
    if (n == 0) return std::nullopt;
    buffer.append(chunk, n);
  }
  RecordedRequest req;
  std::string_view head(buffer.data(), end);
  auto line_end = head.find("\r\n");
  std::string_view first = head.substr(0, line_end);
  // First and last blank enclose the target: in "GET /a HTTP/1.1" they stand at 3 and 6, giving
  // the 2 characters "/a". A line with fewer than two blanks is rejected.
  const auto s1 = first.find(' ');
  const auto s2 = first.rfind(' ');
  if (s1 == std::string_view::npos || s2 == s1) return std::nullopt;
  req.method = std::string(first.substr(0, s1));
  req.target = std::string(first.substr(s1 + 1, s2 - s1 - 1));
  // Routes match without the query: "/a?x=1" gives "/a". With no '?', find returns npos and the
  // whole target is kept.
  req.path = req.target.substr(0, req.target.find('?'));
  head = line_end == std::string_view::npos ? std::string_view{} : head.substr(line_end + 2);
  while (!head.empty()) {
    line_end = head.find("\r\n");
    std::string_view line = head.substr(0, line_end);
    const auto colon = line.find(':');
    if (colon != std::string_view::npos)
      req.headers.emplace_back(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
    if (line_end == std::string_view::npos) break;
    head.remove_prefix(line_end + 2);
  }
  // Must follow the header parsing, because `head` and `line` are views into this buffer. The 4
  // covers the blank line's CR LF CR LF, leaving only body bytes.
  buffer.erase(0, end + 4);
  std::size_t length = 0;
  // Without this field the length stays 0 and the recorded body is empty.
  if (auto v = req.header("Content-Length")) {
    try {
      length = std::stoul(*v);
    } catch (...) {
      return std::nullopt;
    }
  }
  if (length > kMaxBody) return std::nullopt;
  if (length > buffer.size()) {
    // A client that sent this field may hold its body back until the interim reply arrives. It is
    // skipped when the body is already buffered.
    if (auto expect = req.header("Expect"); expect && iequals(*expect, "100-continue"))
      if (!c.write_all("HTTP/1.1 100 Continue\r\n\r\n")) return std::nullopt;
  }
  while (buffer.size() < length) {
    const std::size_t n = c.read_some(chunk, sizeof chunk);
    if (n == 0) return std::nullopt;
    buffer.append(chunk, n);
  }
  req.body = buffer.substr(0, length);
  return req;
}

// Headers set by the script win over the automatic ones, so a test can declare a length that
// differs from the real body.
std::string render_head(const ScriptedReply& r) {
  std::string out = "HTTP/1.1 " + std::to_string(r.status) + " " + (r.reason.empty() ? reason_for(r.status) : r.reason) + "\r\n";
  bool has_length = false, has_connection = false;
  for (const auto& [name, value] : r.headers) {
    has_length = has_length || iequals(name, "Content-Length");
    has_connection = has_connection || iequals(name, "Connection");
    out += name + ": " + value + "\r\n";
  }
  if (r.content_length && !has_length) out += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
  if (!has_connection) out += "Connection: close\r\n";
  out += "\r\n";
  return out;
}

// SIGPIPE is ignored for the whole process, since SSL_write offers no MSG_NOSIGNAL and a peer that
// hangs up would otherwise kill the program.
void ignore_sigpipe() {
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (iequals(n, name)) return v;
  return std::nullopt;
}

ScriptedReply ScriptedReply::json(std::string body, int status) {
  ScriptedReply r;
  r.status = status;
  r.headers = {{"Content-Type", "application/json"}};
  r.body = std::move(body);
  return r;
}

ScriptedReply ScriptedReply::text(std::string body, int status) {
  ScriptedReply r;
  r.status = status;
  r.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
  r.body = std::move(body);
  return r;
}

ScriptedHttpServer::ScriptedHttpServer() { start(); }

ScriptedHttpServer::ScriptedHttpServer(Tls tls) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx) throw std::runtime_error("test server: no TLS context");
  tls_ctx_ = ctx;
  if (SSL_CTX_use_certificate_chain_file(ctx, tls.cert_file.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, tls.key_file.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(ctx) != 1) {
    // A throwing constructor never reaches the destructor, so the context has to be released here.
    SSL_CTX_free(ctx);
    tls_ctx_ = nullptr;
    throw std::runtime_error("test server: certificate or key not usable");
  }
  start();
}

void ScriptedHttpServer::start() {
  ignore_sigpipe();
  fallback_ = [](const RecordedRequest&) { return ScriptedReply::text("", 404); };
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) throw std::runtime_error("test server: no socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname reads back below; servers running
  // side by side do not collide.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 64) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(listen_fd_);
    if (tls_ctx_) SSL_CTX_free(static_cast<SSL_CTX*>(tls_ctx_));
    throw std::runtime_error("test server: cannot listen on 127.0.0.1");
  }
  port_ = ntohs(addr.sin_port);
  // Started last, because the thread uses the listening socket and the fallback set above.
  acceptor_ = std::thread([this] { accept_loop(); });
}

ScriptedHttpServer::~ScriptedHttpServer() {
  // The order matters: the flag ends the loops, and joining the acceptor first means no worker can
  // be added while the list is walked. No lock is held during the joins, as a worker may still
  // need the mutex in reply_for.
  stopping_ = true;
  if (acceptor_.joinable()) acceptor_.join();
  for (auto& w : workers_) w.join();
  ::close(listen_fd_);
  if (tls_ctx_) SSL_CTX_free(static_cast<SSL_CTX*>(tls_ctx_));
}

std::string ScriptedHttpServer::url(std::string_view path) const {
  return std::string(tls_ctx_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

// Builds a CURLOPT_CONNECT_TO entry: host "a.test" and port 443 give "a.test:443:" followed by the
// loopback address and the real port.
std::string ScriptedHttpServer::connect_to(std::string_view host, int public_port) const {
  return std::string(host) + ":" + std::to_string(public_port) + ":127.0.0.1:" + std::to_string(port_);
}

void ScriptedHttpServer::on(std::string path, ScriptedReply reply) {
  on(std::move(path), [reply = std::move(reply)](const RecordedRequest&) { return reply; });
}

void ScriptedHttpServer::on(std::string path, ScriptedHandler handler) {
  std::lock_guard lock(mutex_);
  // A second registration for the same path replaces the first.
  routes_[std::move(path)] = std::move(handler);
}

void ScriptedHttpServer::otherwise(ScriptedReply reply) {
  std::lock_guard lock(mutex_);
  fallback_ = [reply = std::move(reply)](const RecordedRequest&) { return reply; };
}

std::vector<RecordedRequest> ScriptedHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t ScriptedHttpServer::request_count() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

ScriptedReply ScriptedHttpServer::reply_for(const RecordedRequest& request) {
  ScriptedHandler handler;
  {
    std::lock_guard lock(mutex_);
    // Recorded before the handler runs, so a client that has its reply will find its request in
    // requests().
    requests_.push_back(request);
    auto it = routes_.find(request.path);
    handler = it != routes_.end() ? it->second : fallback_;
  }
  // Runs on a copy outside the lock, so a slow handler does not hold up other connections and a
  // handler may itself call on() or requests().
  return handler(request);
}

void ScriptedHttpServer::accept_loop() {
  while (!stopping_) {
    pollfd p{listen_fd_, POLLIN, 0};
    // A time-out just goes round again to check the flag; nothing has to interrupt the poll on
    // shutdown.
    if (::poll(&p, 1, static_cast<int>(kTick.count())) <= 0) continue;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Counts connections, including those that later fail the handshake or send no usable request
    // and so are never recorded.
    ++connections_;
    std::lock_guard lock(mutex_);
    // Finished threads stay in the list until the destructor joins them.
    workers_.emplace_back([this, fd] { serve(fd); });
  }
}

// Serves a single request per connection, without keep-alive. Each return below ends the
// connection through the destructor of `c`.
void ScriptedHttpServer::serve(int fd) {
  SSL* ssl = nullptr;
  if (tls_ctx_) {
    ssl = SSL_new(static_cast<SSL_CTX*>(tls_ctx_));
    if (!ssl) {
      ::close(fd);
      return;
    }
    SSL_set_fd(ssl, fd);
  }
  Connection c(fd, ssl, stopping_);
  if (!c.handshake()) {
    ERR_clear_error();
    return;
  }
  std::string buffer;
  auto request = read_request(c, buffer);
  if (!request) return;
  ScriptedReply reply = reply_for(*request);

  // Sleeps in slices: a 50 ms delay takes about 20, 20 and 10 ms, with the flag checked between
  // them.
  const auto until = Clock::now() + reply.delay;
  while (!stopping_ && Clock::now() < until) std::this_thread::sleep_for(std::min<Clock::duration>(kTick, until - Clock::now()));
  if (stopping_) return;

  // Raw bytes go out as they are: status, headers, `close_after` and the HEAD rule play no part,
  // though the delay has already applied.
  if (reply.raw) {
    c.write_all(*reply.raw);
    if (reply.stall_after_headers) c.stall();
    return;
  }
  if (!c.write_all(render_head(reply))) return;
  if (reply.stall_after_headers) {
    c.stall();
    return;
  }
  // The head keeps the Content-Length of the body that is left out, as HTTP allows for HEAD.
  if (request->method == "HEAD") return;
  if (reply.close_after) {
    // With a 10-byte body and `close_after` 4, the automatic header announces 10 but 4 bytes
    // follow, so the client sees an early close. A value beyond the body size sends the whole
    // body.
    c.write_all(std::string_view(reply.body).substr(0, std::min(*reply.close_after, reply.body.size())));
    c.drop();
    return;
  }
  c.write_all(reply.body);
}

}  // namespace corvane::net::testing_http
