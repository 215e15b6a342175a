#pragma once
// Blocking HTTP/1.1 client on libcurl for every network read of the desktop program.
//
// Rules that hold for every request, whatever the caller asks:
// - TLS peer and host-name verification are always on; `HttpSettings::ca_file` adds
//   trust anchors to the system store, `HttpSettings::connect_to` maps host names
//   to other addresses (CURLOPT_CONNECT_TO) so tests keep the real names.
// - Redirects are never followed: a 3xx reply is returned as it is (read its Location).
// - No cookies are stored or sent unless the caller adds a "Cookie" header itself.
// - No proxy is taken from the environment.
// - Compression is neither asked for nor decoded unless the client's options say so;
//   a caller may ask for gzip by hand ("Accept-Encoding" header) and inflate itself.
// - Nothing is sent for a refused URL or request (see `HttpErrorKind`).
// - The body is read with a cap: one byte beyond it aborts the transfer with
//   `HttpErrorKind::BodyTooLarge`, told apart from transport errors and time-outs.
//
// One client is built per use (per Part); it keeps only its options, so one client
// may be used from several threads at once. Each request runs on its own connection.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/settings/http.hpp"

namespace corvane::net {

enum class HttpErrorKind {
  InvalidUrl,     // not a URL
  SchemeRefused,  // a scheme other than http/https, or other than https for an https-only client
  InvalidRequest, // a method or header holding CR, LF or NUL (it would forge request lines)
  Connect,        // the name did not resolve or the connection was refused
  Tls,            // the TLS handshake, the certificate or the host-name check failed
  TimedOut,       // the connect or the total time limit ran out
  BodyTooLarge,   // the body went past the cap (its own kind, not a transport error)
  Aborted,        // a streaming callback asked to stop
  Transport,      // any other transfer failure: reset, early close, bad reply, ...
  File,           // the download target could not be written
};

struct HttpError {
  HttpErrorKind kind = HttpErrorKind::Transport;
  std::string detail;  // for logs only; never shown to a page
};

// Short English name of the kind ("timed out", "body too large", ...).
std::string_view http_error_kind_name(HttpErrorKind kind);

// A value or an `HttpError`, so callers can branch on the kind.
template <class T>
class [[nodiscard]] HttpResult {
 public:
  HttpResult(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  HttpResult(HttpError error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return checked(); }
  const T& value() const& { return const_cast<HttpResult*>(this)->checked(); }
  T&& value() && { return std::move(checked()); }
  T* operator->() { return &checked(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return checked(); }
  const T& operator*() const& { return value(); }

  const HttpError& error() const {
    if (ok()) throw std::logic_error("HttpResult holds a value");
    return std::get<1>(v_);
  }

 private:
  T& checked() {
    if (!ok()) throw std::logic_error("HttpResult holds an error: " + std::get<1>(v_).detail);
    return std::get<0>(v_);
  }
  std::variant<T, HttpError> v_;
};

// Reply header fields in arrival order; names compare without regard to ASCII case.
class HttpHeaders {
 public:
  void add(std::string name, std::string value);
  // Joins a folded continuation line onto the last field's value.
  void continue_last(std::string_view more);
  // First field of that name, value trimmed of surrounding blanks.
  std::optional<std::string> get(std::string_view name) const;
  std::vector<std::string> get_all(std::string_view name) const;
  bool has(std::string_view name) const { return get(name).has_value(); }
  const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

// Status and header block of the final reply (interim 1xx blocks are dropped).
struct HttpReplyHead {
  long status = 0;
  std::string raw_headers;  // the header bytes as received, status line included
  HttpHeaders headers;
  bool is_success() const { return status >= 200 && status <= 299; }
};

struct HttpResponse : HttpReplyHead {
  std::string body;
};

struct HttpRequest {
  std::string method = "GET";  // "HEAD" asks for no body
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // sent as given, in order
  std::optional<std::string> body;                           // sent as is, with Content-Length

  static HttpRequest get(std::string url) { return HttpRequest{"GET", std::move(url), {}, std::nullopt}; }
};

struct HttpClientOptions {
  // Unset: the limits of `HttpSettings`. The total covers the whole request, body included.
  std::optional<std::chrono::milliseconds> connect_timeout;
  std::optional<std::chrono::milliseconds> total_timeout;
  bool https_only = false;         // refuse any URL whose scheme is not https
  bool accept_compressed = false;  // let libcurl ask for and decode gzip/deflate
};

// Streaming receiver. `on_head` runs once, after the final header block and before
// any body byte (when a declared length is over the cap, it runs with the fields
// read up to that point before the BodyTooLarge error); `on_data` runs per chunk. Returning false from either aborts the
// transfer with `HttpErrorKind::Aborted`. Either may be empty.
struct HttpStreamHandler {
  std::function<bool(const HttpReplyHead&)> on_head;
  std::function<bool(std::string_view chunk)> on_data;
};

struct HttpDownload {
  HttpReplyHead head;
  std::uint64_t bytes = 0;  // body bytes written to the file
  bool written = false;     // true only for a 2xx reply whose body was stored
};

inline constexpr std::size_t kNoBodyCap = std::numeric_limits<std::size_t>::max();

class HttpClient {
 public:
  HttpClient(HttpSettings settings, HttpClientOptions options);

  // Sends the request and reads at most `body_cap` body bytes.
  HttpResult<HttpResponse> send(const HttpRequest& request, std::size_t body_cap) const;
  HttpResult<HttpResponse> get(std::string url, std::size_t body_cap) const;

  // Same request rules, body handed to the handler instead of kept in memory.
  HttpResult<HttpReplyHead> stream(const HttpRequest& request, std::size_t body_cap,
                                   const HttpStreamHandler& handler) const;

  // Writes the body of a 2xx reply to `target` (created or truncated, mode 0600).
  // Any other status returns its head with `written` false and leaves no file.
  // On any error the partial file is removed.
  HttpResult<HttpDownload> download_to_file(const HttpRequest& request,
                                            const std::filesystem::path& target,
                                            std::size_t body_cap) const;

  const HttpClientOptions& options() const { return options_; }
  const HttpSettings& settings() const { return settings_; }

 private:
  HttpSettings settings_;
  HttpClientOptions options_;
};

}  // namespace corvane::net
