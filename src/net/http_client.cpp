/*
 * Sends HTTP/1.1 requests through libcurl, with a fresh handle for each call. The core is stream:
 * it checks the request, sets the options and lets two callbacks fill a Transfer. A callback can
 * only tell libcurl to stop, so it leaves the reason in the Transfer, which is consulted before
 * libcurl's own result code. Collecting a body in memory and writing it to a file are both
 * handlers on top of stream. Redirects are not followed; a 3xx reply is returned like any other.
 */
#include "net/http_client.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>

#include <curl/curl.h>

#include "net/header_text.hpp"
#include "net/url_parts.hpp"

namespace corvane::net {
namespace {

using net::iequals;
using net::trim;

void global_init() {
  static std::once_flag once;
  // If the initialisation throws, call_once does not count it as done, so the next client tries
  // again.
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw std::runtime_error("libcurl could not be initialised");
  });
}

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using List = std::unique_ptr<curl_slist, ListDeleter>;

// libcurl returns the head of the extended list, which is the old pointer unless the list was
// empty. The old owner has to let go before reset, or reset would free the list just extended.
// When the append fails, the old list is still owned and gets freed.
void append(List& list, const std::string& line) {
  curl_slist* next = curl_slist_append(list.get(), line.c_str());
  if (!next) throw std::bad_alloc();
  (void)list.release();
  list.reset(next);
}

// Scheme of the URL in lower case, or nothing when libcurl cannot parse it.
std::optional<std::string> url_scheme(const std::string& url) {
  auto parts = net::UrlParts::parse(url);
  if (!parts) return std::nullopt;
  auto out = parts->get(net::UrlPart::scheme);
  if (!out) return std::nullopt;
  for (char& c : *out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// CR, LF or NUL in a method or header would let a value add its own request lines.
bool forges_lines(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

// A space in the method would shift the parts of the request line, and a colon in a name would
// move the border between name and value, so both are refused along with line breaks.
bool well_formed(const HttpRequest& request) {
  if (request.method.empty() || forges_lines(request.method) || request.method.find(' ') != std::string::npos)
    return false;
  for (const auto& [name, value] : request.headers)
    if (name.empty() || forges_lines(name) || name.find(':') != std::string::npos || forges_lines(value)) return false;
  return true;
}

// Everything one transfer collects inside libcurl's callbacks.
struct Transfer {
  const HttpStreamHandler* handler = nullptr;
  std::size_t cap = kNoBodyCap;
  HttpReplyHead head;
  // True from a status line to the blank line that ends its block. Header lines outside a block
  // are trailers and are dropped.
  bool in_block = false;
  bool head_done = false;
  // Never exceeds cap, so cap - received in on_body cannot wrap around.
  std::size_t received = 0;
  bool too_large = false;
  bool aborted = false;
  // An exception must not travel through libcurl's C frames. The callbacks park it here and stream
  // throws it again after the transfer.
  std::exception_ptr failure;

  bool announce_head() {
    // Set before the handler runs, so the handler hears of the head at most once even if it
    // refuses or throws.
    head_done = true;
    if (handler && handler->on_head && !handler->on_head(head)) {
      aborted = true;
      return false;
    }
    return true;
  }
};

// Reads the three digits after the first space: "HTTP/1.1 404 Not Found" gives 404. A missing
// space, a non-digit or fewer than three digits gives 0, which stream reports as no reply header.
long parse_status(std::string_view line) {
  const auto space = line.find(' ');
  if (space == std::string_view::npos) return 0;
  long status = 0;
  std::size_t digits = 0;
  for (std::size_t i = space + 1; i < line.size() && digits < 3; ++i, ++digits) {
    if (line[i] < '0' || line[i] > '9') return 0;
    status = status * 10 + (line[i] - '0');
  }
  return digits == 3 ? status : 0;
}

// Called by libcurl once per header line. Returning anything but n stops the transfer, so 0 is
// used for a refusal by the handler and for a caught exception.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  try {
    std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
      // A new block: an interim 1xx reply is replaced by the one that follows.
      t->head = HttpReplyHead{};
      t->head.status = parse_status(trim(line));
      t->in_block = true;
      t->head.raw_headers.append(line);
      return n;
    }
    if (!t->in_block) return n;  // trailers after the body
    t->head.raw_headers.append(line);
    const std::string_view content = trim(line);
    if (content.empty()) {
      t->in_block = false;
      // The blank line of a 1xx block announces nothing, as the final reply is still to come.
      // After "100 Continue" and then "200 OK", the handler sees only the 200.
      if (t->head.status >= 200 && !t->head_done && !t->announce_head()) return 0;
      return n;
    }
    // An indented line continues the field before it. This test has to come before the search for
    // a colon, since the continued text may contain one.
    if (line.front() == ' ' || line.front() == '\t') {
      t->head.headers.continue_last(content);
      return n;
    }
    const auto colon = content.find(':');
    // A line without a colon is skipped and does not fail the reply. It still stays in
    // raw_headers.
    if (colon == std::string_view::npos) return n;
    t->head.headers.add(std::string(trim(content.substr(0, colon))), std::string(trim(content.substr(colon + 1))));
    return n;
  } catch (...) {
    t->failure = std::current_exception();
    return 0;
  }
}

// Takes one piece of the body. The head is announced first if that has not happened yet, so a
// handler can rely on on_head coming before on_data.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  try {
    if (!t->head_done && !t->announce_head()) return 0;
    // Comparing with the room left avoids an overflow in received + n. With a cap of 10 and 8
    // received, a piece of 2 passes and a piece of 3 is refused whole, without reaching the
    // handler.
    if (n > t->cap - t->received) {
      t->too_large = true;
      return 0;
    }
    t->received += n;
    if (t->handler && t->handler->on_data && !t->handler->on_data(std::string_view(data, n))) {
      t->aborted = true;
      return 0;
    }
    return n;
  } catch (...) {
    t->failure = std::current_exception();
    return 0;
  }
}

// Sorts libcurl's codes into the kinds callers tell apart. Codes not listed count as Transport,
// including the write error that a stopped callback causes, but stream checks the Transfer's flags
// first and reports those cases itself.
HttpErrorKind kind_of(CURLcode code) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
      return HttpErrorKind::SchemeRefused;
    case CURLE_URL_MALFORMAT:
      return HttpErrorKind::InvalidUrl;
    case CURLE_OPERATION_TIMEDOUT:
      return HttpErrorKind::TimedOut;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
      return HttpErrorKind::Connect;
    case CURLE_FILESIZE_EXCEEDED:
      return HttpErrorKind::BodyTooLarge;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
      return HttpErrorKind::Tls;
    default:
      return HttpErrorKind::Transport;
  }
}

// curl_easy_setopt is variadic and converts nothing, so the type of value must be exactly what the
// option expects. That is why callers write 1L and cast to long or curl_off_t. A refused option
// throws, so no request goes out half configured.
template <class T>
void set(CURL* h, CURLoption option, T value) {
  if (curl_easy_setopt(h, option, value) != CURLE_OK) throw std::runtime_error("libcurl refused an option");
}

}  // namespace

std::string_view http_error_kind_name(HttpErrorKind kind) {
  switch (kind) {
    case HttpErrorKind::InvalidUrl: return "invalid URL";
    case HttpErrorKind::SchemeRefused: return "scheme refused";
    case HttpErrorKind::InvalidRequest: return "invalid request";
    case HttpErrorKind::Connect: return "could not connect";
    case HttpErrorKind::Tls: return "TLS failure";
    case HttpErrorKind::TimedOut: return "timed out";
    case HttpErrorKind::BodyTooLarge: return "body too large";
    case HttpErrorKind::Aborted: return "aborted";
    case HttpErrorKind::Transport: return "transfer failed";
    case HttpErrorKind::File: return "file not written";
  }
  return "unknown";
}

void HttpHeaders::add(std::string name, std::string value) { entries_.emplace_back(std::move(name), std::move(value)); }

void HttpHeaders::continue_last(std::string_view more) {
  // A continuation before the first field has nothing to extend and is dropped.
  if (entries_.empty()) return;
  // The pieces are joined by one space: "a" continued by an indented "b" becomes "a b".
  entries_.back().second.append(" ").append(more);
}

// Returns the first match when a field occurs more than once. Use get_all where repeats matter; it
// keeps the order in which they arrived.
std::optional<std::string> HttpHeaders::get(std::string_view name) const {
  for (const auto& [n, v] : entries_)
    if (iequals(n, name)) return v;
  return std::nullopt;
}

std::vector<std::string> HttpHeaders::get_all(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [n, v] : entries_)
    if (iequals(n, name)) out.push_back(v);
  return out;
}

HttpClient::HttpClient(HttpSettings settings, HttpClientOptions options)
    : settings_(std::move(settings)), options_(options) {
  // Has to run before any easy handle is created, and stream creates one per call.
  global_init();
}

HttpResult<HttpReplyHead> HttpClient::stream(const HttpRequest& request, std::size_t body_cap,
                                             const HttpStreamHandler& handler) const {
  // The URL, scheme and request are checked before a handle exists, so a refused request opens no
  // connection.
  const auto scheme = url_scheme(request.url);
  if (!scheme) return HttpError{HttpErrorKind::InvalidUrl, "not a URL"};
  if (options_.https_only ? *scheme != "https" : (*scheme != "https" && *scheme != "http"))
    return HttpError{HttpErrorKind::SchemeRefused, "scheme " + *scheme + " refused"};
  if (!well_formed(request)) return HttpError{HttpErrorKind::InvalidRequest, "line break in method or header"};

  Easy easy(curl_easy_init());
  if (!easy) throw std::bad_alloc();
  CURL* h = easy.get();
  char error_text[CURL_ERROR_SIZE] = {};
  Transfer t;
  t.handler = &handler;
  t.cap = body_cap;

  set(h, CURLOPT_ERRORBUFFER, error_text);
  set(h, CURLOPT_URL, request.url.c_str());
  set(h, CURLOPT_NOSIGNAL, 1L);
  set(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  set(h, CURLOPT_PROTOCOLS_STR, options_.https_only ? "https" : "http,https");
  set(h, CURLOPT_FOLLOWLOCATION, 0L);
  set(h, CURLOPT_PROXY, "");  // never a proxy from the environment
  set(h, CURLOPT_SSL_VERIFYPEER, 1L);
  set(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // Without a CA file, libcurl's own default trust settings apply. The system directory is used
  // only together with a CA file, where it adds to that file's certificates.
  if (!settings_.ca_file.empty()) {
    set(h, CURLOPT_CAINFO, settings_.ca_file.c_str());
    if (!settings_.system_ca_dir.empty()) set(h, CURLOPT_CAPATH, settings_.system_ca_dir.c_str());
  }
  set(h, CURLOPT_CONNECTTIMEOUT_MS,
      static_cast<long>(options_.connect_timeout.value_or(settings_.connect_timeout).count()));
  set(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.total_timeout.value_or(settings_.total_timeout).count()));
  if (!settings_.user_agent.empty()) set(h, CURLOPT_USERAGENT, settings_.user_agent.c_str());
  // With this option libcurl decodes the body before on_body sees it, so body_cap counts decoded
  // bytes, not those on the wire.
  if (options_.accept_compressed) set(h, CURLOPT_ACCEPT_ENCODING, "");

  // libcurl keeps only the pointer to a list. Both lists are therefore locals of this function and
  // live until the transfer is over.
  List connect_to;
  for (const auto& entry : settings_.connect_to) append(connect_to, entry);
  if (connect_to) set(h, CURLOPT_CONNECT_TO, connect_to.get());

  List headers;
  // A caller's own Expect field is kept. Otherwise the field is suppressed below.
  bool has_expect = false;
  for (const auto& [name, value] : request.headers) {
    has_expect = has_expect || iequals(name, "Expect");
    // "Name;" is libcurl's way to send a field with an empty value.
    append(headers, value.empty() ? name + ";" : name + ": " + value);
  }
  if (!has_expect) append(headers, "Expect:");  // no 100-continue round trip
  set(h, CURLOPT_HTTPHEADER, headers.get());

  // A HEAD reply may declare the length of a body it does not send, so the length limit further
  // down is left out for it.
  const bool head_only = request.method == "HEAD";
  if (head_only) {
    set(h, CURLOPT_NOBODY, 1L);
  } else if (request.body) {
    set(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    set(h, CURLOPT_POSTFIELDS, request.body->data());
    // Setting the body fields makes libcurl send a POST, so any other method with a body, such as
    // PUT, has to be named here. The body is not copied; it stays in request, which outlives the
    // transfer.
    if (request.method != "POST") set(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  } else if (request.method == "POST") {
    set(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    set(h, CURLOPT_POSTFIELDS, "");
  } else if (request.method != "GET") {
    set(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  // A declared length over the cap is refused before any byte of the body is read.
  if (!head_only && body_cap < static_cast<std::size_t>(std::numeric_limits<curl_off_t>::max()))
    set(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(body_cap));

  set(h, CURLOPT_HEADERFUNCTION, on_header);
  set(h, CURLOPT_HEADERDATA, &t);
  set(h, CURLOPT_WRITEFUNCTION, on_body);
  set(h, CURLOPT_WRITEDATA, &t);

  const CURLcode code = curl_easy_perform(h);
  // The order of these checks matters. A stopped callback also makes libcurl return an error, so
  // the exception, the size limit and the handler's refusal are examined before that general code.
  if (t.failure) std::rethrow_exception(t.failure);
  // A declared length over the cap stops libcurl inside the header block; the
  // receiver still learns the status (and the fields read so far).
  if (code == CURLE_FILESIZE_EXCEEDED) t.too_large = true;
  // The result of the announcement is ignored, because the call ends in BodyTooLarge either way. A
  // status below 200 is not a final reply and is not announced.
  if (t.too_large && !t.head_done && t.head.status >= 200) t.announce_head();
  if (t.too_large) return HttpError{HttpErrorKind::BodyTooLarge, "body over " + std::to_string(body_cap) + " bytes"};
  if (t.aborted) return HttpError{HttpErrorKind::Aborted, "stopped by the receiver"};
  if (code != CURLE_OK) {
    // libcurl fills error_text only for some failures, so the general text for the code stands in
    // when it is empty.
    std::string detail = error_text[0] ? error_text : curl_easy_strerror(code);
    return HttpError{kind_of(code), std::move(detail)};
  }
  // Reached when the transfer ended cleanly but on_header announced nothing, as it does for a
  // status under 200. A status of 0 means no readable status line and is an error; any other head
  // is announced now, so success implies that on_head was called.
  if (!t.head_done) {
    if (t.head.status == 0) return HttpError{HttpErrorKind::Transport, "no reply header"};
    if (!t.announce_head()) return HttpError{HttpErrorKind::Aborted, "stopped by the receiver"};
  }
  return std::move(t.head);
}

// Has no on_head, so a 404 is returned as a response with its body and not as an error. The body
// is held in memory, bounded by body_cap.
HttpResult<HttpResponse> HttpClient::send(const HttpRequest& request, std::size_t body_cap) const {
  std::string body;
  HttpStreamHandler handler;
  handler.on_data = [&body](std::string_view chunk) {
    body.append(chunk);
    return true;
  };
  auto head = stream(request, body_cap, handler);
  if (!head) return head.error();
  HttpResponse response;
  // Fills only the head part of the response; the body is moved in on the next line.
  static_cast<HttpReplyHead&>(response) = std::move(head).value();
  response.body = std::move(body);
  return response;
}

HttpResult<HttpResponse> HttpClient::get(std::string url, std::size_t body_cap) const {
  return send(HttpRequest::get(std::move(url)), body_cap);
}

HttpResult<HttpDownload> HttpClient::download_to_file(const HttpRequest& request,
                                                      const std::filesystem::path& target,
                                                      std::size_t body_cap) const {
  int fd = -1;
  bool skipped = false;
  bool file_failed = false;
  std::string file_detail;
  HttpDownload result;
  // Reads errno, so it must be called straight after the failing call. It returns false so that a
  // handler can stop the transfer with the same statement.
  const auto file_error = [&](const char* what) {
    file_failed = true;
    file_detail = std::string(what) + ": " + std::strerror(errno);
    return false;
  };

  HttpStreamHandler handler;
  handler.on_head = [&](const HttpReplyHead& head) {
    result.head = head;
    if (!head.is_success()) {
      // Refusing the head stops the transfer before a file is opened. stream then reports Aborted,
      // and this flag lets the end of the function turn that into a normal result.
      skipped = true;
      return false;
    }
    // An existing target is emptied here, as soon as a 2xx head arrives, and a later failure
    // removes it. Its old content does not survive a failed download.
    fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return file_error("open");
    return true;
  };
  handler.on_data = [&](std::string_view chunk) {
    // write may take only part of the piece: if 4,096 of 16,384 bytes go out, the loop continues
    // with the other 12,288. An interrupted call is repeated.
    while (!chunk.empty()) {
      const ssize_t w = ::write(fd, chunk.data(), chunk.size());
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return file_error("write");
      chunk.remove_prefix(static_cast<std::size_t>(w));
      result.bytes += static_cast<std::uint64_t>(w);
    }
    return true;
  };

  auto head = stream(request, body_cap, handler);
  bool ok = head.ok();
  // A full disk or an I/O error may show up only here, so a download counts as written only after
  // fsync and close both succeed.
  if (ok && fd >= 0 && ::fsync(fd) != 0) ok = !file_error("fsync");
  // close stands before the test of ok, so the descriptor is closed on failure too. Its own error
  // is recorded only if nothing failed earlier.
  if (fd >= 0 && ::close(fd) != 0 && ok) ok = !file_error("close");
  if (!ok && skipped) return result;  // not a 2xx reply: its head, no file
  if (!ok) {
    // A file exists only if it was opened here. That includes a 2xx reply whose declared length is
    // over the cap: its head is still announced, so the empty file is created and then removed.
    if (fd >= 0) {
      std::error_code ignored;
      std::filesystem::remove(target, ignored);
    }
    // A failed open or write reaches stream as a refusal by the handler and comes back as Aborted,
    // so the file error is reported in its place.
    if (file_failed) return HttpError{HttpErrorKind::File, file_detail};
    return head.error();
  }
  result.head = std::move(head).value();
  result.written = result.head.is_success();
  return result;
}

}  // namespace corvane::net
