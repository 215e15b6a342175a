/*
 * Tests HttpClient end to end over real loopback sockets. Apart from the two tests about failing
 * connects, a test scripts replies on a ScriptedHttpServer, sends requests through a client with
 * short time limits, and checks the result, often together with what the server recorded. The
 * number passed to get, send and stream is the cap on the reply body in bytes. The HTTPS tests
 * share two certificate authorities made once per suite and map corvane.app to the loopback
 * server, so the host name check runs against the name in the URL.
 */
#include "net/http_client.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "net/testing/scripted_http_server.hpp"
#include "net/testing/test_ca.hpp"
#include "core/testing/temp_dir.hpp"

namespace corvane::net {
namespace {

using net::testing_http::ScriptedHttpServer;
using net::testing_http::ScriptedReply;
using net::testing_http::TestCa;
using namespace std::chrono_literals;

// The default total of 5 seconds is a ceiling that turns a hang into a failure. Tests that expect
// a timeout pass a smaller value.
HttpClientOptions quick(std::chrono::milliseconds total = 5000ms) {
  HttpClientOptions o;
  o.connect_timeout = 2000ms;
  o.total_timeout = total;
  return o;
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A loopback port with nothing listening on it.
int closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays zero, so bind picks a free one and getsockname reads it back. The socket never
  // listens, and after the close a connect to that port is refused as long as no other process
  // takes it.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

using corvane::testing::TempDir;

TEST(HttpClient, ReturnsStatusHeadersAndBody) {
  ScriptedHttpServer server;
  server.on("/a", ScriptedReply::json(R"({"x":1})", 201));
  HttpClient client({}, quick());
  auto r = client.get(server.url("/a?q=1"), 1000);
  ASSERT_TRUE(r.ok()) << r.error().detail;
  EXPECT_EQ(r->status, 201);
  EXPECT_EQ(r->body, R"({"x":1})");
  EXPECT_EQ(r->headers.get("content-type"), "application/json");
  EXPECT_TRUE(r->raw_headers.starts_with("HTTP/1.1 201 Created\r\n"));
  EXPECT_TRUE(r->raw_headers.ends_with("\r\n\r\n"));
  // This has to be an ASSERT, because the next line indexes the first record.
  ASSERT_EQ(server.request_count(), 1u);
  // The script was found under "/a", the path without its query, while the recorded target keeps
  // "?q=1".
  EXPECT_EQ(server.requests()[0].target, "/a?q=1");
}

TEST(HttpClient, SendsMethodHeadersAndBodyAndNothingUnasked) {
  ScriptedHttpServer server;
  server.on("/post", ScriptedReply::text("ok"));
  HttpClient client({}, quick());
  HttpRequest req;
  req.method = "POST";
  req.url = server.url("/post");
  // The empty value is a case of its own: libcurl takes "Name:" with nothing after it as an order
  // to drop the header, so an empty one needs a different form to be sent.
  req.headers = {{"Content-Type", "application/json"}, {"Cookie", "s=1"}, {"X-Empty", ""}};
  req.body = std::string(5000, 'b');  // large enough that libcurl would ask for 100-continue
  // The cap of 100 concerns the reply "ok"; the 5000 bytes sent are not measured against it.
  auto r = client.send(req, 100);
  ASSERT_TRUE(r.ok()) << r.error().detail;
  const auto got = server.requests().at(0);
  EXPECT_EQ(got.method, "POST");
  EXPECT_EQ(got.body, *req.body);
  EXPECT_EQ(got.header("cookie"), "s=1");
  // header() returns an optional, so this comparison fails for a missing header as well as for a
  // non-empty one.
  EXPECT_EQ(got.header("X-Empty"), "");
  EXPECT_EQ(got.header("User-Agent"), HttpSettings{}.user_agent);
  EXPECT_FALSE(got.header("Expect"));
  EXPECT_FALSE(got.header("Accept-Encoding"));

  // A plain GET carries no cookie and no compression request of its own.
  ASSERT_TRUE(client.get(server.url("/post"), 100).ok());
  // The same client sent the POST, so the checks below also show that its cookie and method do not
  // carry over into the next request.
  const auto second = server.requests().at(1);
  EXPECT_EQ(second.method, "GET");
  EXPECT_FALSE(second.header("Cookie"));
  EXPECT_FALSE(second.header("Accept-Encoding"));
}

TEST(HttpClient, OtherMethodsAndHead) {
  ScriptedHttpServer server;
  server.on("/r", ScriptedReply::text("body"));
  HttpClient client({}, quick());
  HttpRequest put{"PUT", server.url("/r"), {}, std::string("data")};
  ASSERT_TRUE(client.send(put, 100).ok());
  HttpRequest del{"DELETE", server.url("/r"), {}, std::nullopt};
  ASSERT_TRUE(client.send(del, 100).ok());
  HttpRequest head{"HEAD", server.url("/r"), {}, std::nullopt};
  // A cap of 0 must still pass: the reply to HEAD announces 4 bytes, the size of "body", but none
  // of them are sent.
  auto h = client.send(head, 0);
  ASSERT_TRUE(h.ok()) << h.error().detail;
  EXPECT_EQ(h->status, 200);
  EXPECT_EQ(h->body, "");
  EXPECT_EQ(h->headers.get("Content-Length"), "4");
  const auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[0].method, "PUT");
  EXPECT_EQ(reqs[0].body, "data");
  EXPECT_EQ(reqs[1].method, "DELETE");
  EXPECT_EQ(reqs[2].method, "HEAD");
}

// The cap holds whether or not the server announces the length up front.
TEST(HttpClient, BodyCapExactPassesOneMoreFails) {
  ScriptedHttpServer server;
  for (bool announced : {true, false}) {
    SCOPED_TRACE(announced ? "with Content-Length" : "close-delimited");
    ScriptedReply reply = ScriptedReply::text(std::string(10'000, 'z'));
    // Without the length the end of the body is marked by the connection closing, so the client
    // can notice an excess only by counting what arrives.
    reply.content_length = announced;
    // A later on() for the same path replaces the earlier script, which lets one server serve both
    // rounds.
    server.on("/cap", reply);
    HttpClient client({}, quick());
    auto exact = client.get(server.url("/cap"), 10'000);
    ASSERT_TRUE(exact.ok()) << exact.error().detail;
    EXPECT_EQ(exact->body.size(), 10'000u);
    auto over = client.get(server.url("/cap"), 9'999);
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error().kind, HttpErrorKind::BodyTooLarge);
  }
}

TEST(HttpClient, EarlyCloseIsATransportErrorNotACapOrTimeout) {
  ScriptedHttpServer server;
  ScriptedReply reply = ScriptedReply::text(std::string(1000, 'q'));
  // The head announces 1000 bytes and 400 arrive. The cap equals the announced size and the time
  // limit is far off, which leaves the missing 600 bytes as the cause of the error.
  reply.close_after = 400;
  server.on("/cut", reply);
  HttpClient client({}, quick());
  auto r = client.get(server.url("/cut"), 1000);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, HttpErrorKind::Transport);
}

TEST(HttpClient, TotalTimeLimitCoversStallsAndSlowReplies) {
  ScriptedHttpServer server;
  ScriptedReply stalled = ScriptedReply::text("never sent");
  stalled.stall_after_headers = true;
  server.on("/stall", stalled);
  ScriptedReply slow = ScriptedReply::text("late");
  // Ten times the client's limit of 300 ms, and nothing is sent before it ends. The test does not
  // sit through it, because the server cuts its waits short when it is destroyed.
  slow.delay = 3000ms;
  server.on("/slow", slow);
  HttpClient client({}, quick(300ms));
  for (const char* path : {"/stall", "/slow"}) {
    SCOPED_TRACE(path);
    auto r = client.get(server.url(path), 1000);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, HttpErrorKind::TimedOut);
  }
}

// Here the system rejects the connection at once, which must be told apart from the connect that
// hangs in the next test.
TEST(HttpClient, RefusedConnectionIsAConnectError) {
  HttpClient client({}, quick());
  auto r = client.get("http://127.0.0.1:" + std::to_string(closed_port()) + "/", 100);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, HttpErrorKind::Connect);
}

// A listener whose accept queue is full drops new handshakes, so connecting hangs.
TEST(HttpClient, ConnectTimeLimitEndsAHangingConnect) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  std::vector<int> fillers;
  // Nothing accepts these connections, so they occupy the queue, which a backlog of 0 keeps very
  // short. The sockets are non-blocking because a connect that no longer fits would otherwise
  // block the test itself.
  for (int i = 0; i < 4; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    (void)::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    fillers.push_back(fd);
  }
  HttpClientOptions o;
  // Far below the total limit, so that this one runs out first.
  o.connect_timeout = 300ms;
  o.total_timeout = 5000ms;
  HttpClient client({}, o);
  auto r = client.get("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/", 100);
  // The sockets stay open until the attempt is over, or the queue would drain. They are closed
  // before the assertions because a failed ASSERT leaves the function at once.
  for (int fd : fillers) ::close(fd);
  ::close(listener);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, HttpErrorKind::TimedOut) << r.error().detail;
}

TEST(HttpClient, RedirectIsReturnedAsIs) {
  ScriptedHttpServer server;
  ScriptedReply moved = ScriptedReply::text("see elsewhere", 302);
  // The target is a working path on the same server, so a client that followed the redirect would
  // show up as a second request and return "followed".
  moved.headers.emplace_back("location", server.url("/target"));
  server.on("/from", moved);
  server.on("/target", ScriptedReply::text("followed"));
  HttpClient client({}, quick());
  auto r = client.get(server.url("/from"), 1000);
  ASSERT_TRUE(r.ok()) << r.error().detail;
  EXPECT_EQ(r->status, 302);
  EXPECT_EQ(r->headers.get("Location"), server.url("/target"));
  EXPECT_EQ(r->body, "see elsewhere");
  EXPECT_EQ(server.request_count(), 1u);
}

TEST(HttpClient, RawHeaderBytesAndCaseInsensitiveLookup) {
  ScriptedHttpServer server;
  const std::string head =
      "HTTP/1.1 200 OK\r\n"
      "etag: \"v1\"\r\n"
      "LAST-MODIFIED: Wed, 21 Oct 2026 07:28:00 GMT\r\n"
      "X-Folded: first\r\n"
      "  second\r\n"
      "Set-Cookie: a=1\r\n"
      "Set-Cookie: b=2\r\n"
      "Content-Length: 2\r\n"
      "\r\n";
  ScriptedReply raw;
  // Raw bytes go out verbatim, without headers added by the server, which is what allows the exact
  // comparison with head below.
  raw.raw = "HTTP/1.1 100 Continue\r\n\r\n" + head + "hi";
  server.on("/raw", raw);
  HttpClient client({}, quick());
  auto r = client.get(server.url("/raw"), 100);
  ASSERT_TRUE(r.ok()) << r.error().detail;
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->raw_headers, head);  // the interim 100 block is dropped
  EXPECT_EQ(r->headers.get("ETag"), "\"v1\"");
  EXPECT_EQ(r->headers.get("last-modified"), "Wed, 21 Oct 2026 07:28:00 GMT");
  // A header line that starts with white space continues the previous one; the line break and the
  // indent collapse into one space.
  EXPECT_EQ(r->headers.get("x-folded"), "first second");
  // Repeated headers stay separate values in the order they were sent.
  EXPECT_EQ(r->headers.get_all("set-cookie"), (std::vector<std::string>{"a=1", "b=2"}));
  EXPECT_FALSE(r->headers.has("Location"));
  EXPECT_EQ(r->body, "hi");
}

TEST(HttpClient, CompressedBodyIsPassedThroughUndecoded) {
  ScriptedHttpServer server;
  // The length is passed because the fourth byte is zero, where a C string would end: 4 bytes plus
  // the 15 characters of text make 19. The text is no valid compressed data, so an attempt to
  // decode it could not give the same bytes back.
  const std::string bytes("\x1f\x8b\x08\x00not-really-gzip", 19);
  ScriptedReply reply;
  reply.headers = {{"Content-Encoding", "gzip"}};
  reply.body = bytes;
  server.on("/gz", reply);
  HttpClient client({}, quick());
  HttpRequest req = HttpRequest::get(server.url("/gz"));
  req.headers = {{"Accept-Encoding", "gzip"}};
  auto r = client.send(req, 100);
  ASSERT_TRUE(r.ok()) << r.error().detail;
  EXPECT_EQ(r->body, bytes);
  EXPECT_EQ(server.requests().at(0).header("Accept-Encoding"), "gzip");
}

TEST(HttpClient, UrlAndSchemeChecksSendNothing) {
  ScriptedHttpServer server;
  server.on("/x", ScriptedReply::text("x"));
  HttpClientOptions strict = quick();
  strict.https_only = true;
  struct Case {
    bool https_only;
    std::string url;
    HttpErrorKind kind;
  };
  // The first two rows depend on https_only, and the second also shows that the scheme is compared
  // without regard to case. The other rows must fail even with https_only off.
  const std::vector<Case> cases = {
      {true, server.url("/x"), HttpErrorKind::SchemeRefused},
      {true, "HTTP://127.0.0.1:" + std::to_string(server.port()) + "/x", HttpErrorKind::SchemeRefused},
      {false, "ftp://127.0.0.1:" + std::to_string(server.port()) + "/x", HttpErrorKind::SchemeRefused},
      {false, "file:///etc/passwd", HttpErrorKind::SchemeRefused},
      {false, "not a url", HttpErrorKind::InvalidUrl},
      // libcurl would read only the prefix before the zero byte.
      {false, server.url("/x") + std::string(1, '\0') + "y", HttpErrorKind::InvalidUrl},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    HttpClient client({}, c.https_only ? strict : quick());
    auto r = client.get(c.url, 100);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, c.kind);
  }
  // Connections are counted rather than requests, so this also rules out a connect that was
  // dropped before anything was sent.
  EXPECT_EQ(server.connection_count(), 0u);
}

// A header value taken from outside (a stored ETag, a cookie) cannot add request lines.
TEST(HttpClient, RefusesLineBreaksInMethodAndHeaders) {
  ScriptedHttpServer server;
  server.on("/x", ScriptedReply::text("x"));
  HttpClient client({}, quick());
  // Each row puts the bad byte in a different place: a line break in a value, a zero byte in a
  // value, a line break in a name, a colon in a name, and a line break in the method. The explicit
  // length 5 keeps the part after the zero byte in the cookie.
  const std::vector<HttpRequest> bad = {
      {"GET", server.url("/x"), {{"If-None-Match", "\"v1\"\r\nX-Injected: 1"}}, std::nullopt},
      {"GET", server.url("/x"), {{"Cookie", std::string("a=1\0b", 5)}}, std::nullopt},
      {"GET", server.url("/x"), {{"X-Bad\nName", "v"}}, std::nullopt},
      {"GET", server.url("/x"), {{"Bad:Name", "v"}}, std::nullopt},
      {"GET /other HTTP/1.1\r\nX:", server.url("/x"), {}, std::nullopt},
  };
  for (const auto& req : bad) {
    auto r = client.send(req, 100);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, HttpErrorKind::InvalidRequest);
  }
  EXPECT_EQ(server.connection_count(), 0u);
}

TEST(HttpClient, NoProxyIsTakenFromTheEnvironment) {
  ScriptedHttpServer server;
  server.on("/direct", ScriptedReply::text("direct"));
  // Nothing listens at this proxy address, so a client that took it from the environment would
  // fail to connect instead of returning "direct".
  const std::string proxy = "http://127.0.0.1:" + std::to_string(closed_port());
  ::setenv("http_proxy", proxy.c_str(), 1);
  ::setenv("ALL_PROXY", proxy.c_str(), 1);
  HttpClient client({}, quick());
  auto r = client.get(server.url("/direct"), 100);
  ::unsetenv("http_proxy");
  ::unsetenv("ALL_PROXY");
  // Checked after the variables are removed: they belong to the whole process, and a failed ASSERT
  // returning earlier would leave them set for later tests.
  ASSERT_TRUE(r.ok()) << r.error().detail;
  EXPECT_EQ(r->body, "direct");
}

TEST(HttpClient, StreamingHandsHeadThenChunksAndCanStop) {
  ScriptedHttpServer server;
  const std::string body(300'000, 's');
  server.on("/big", ScriptedReply::text(body));
  HttpClient client({}, quick());
  std::string got;
  long seen_status = 0;
  HttpStreamHandler handler;
  handler.on_head = [&](const HttpReplyHead& head) {
    seen_status = head.status;
    // Returning false stops the transfer, so a head that came after some data would make the
    // stream fail.
    return got.empty();
  };
  handler.on_data = [&](std::string_view chunk) {
    // seen_status is still 0 if a chunk comes before the head.
    EXPECT_EQ(seen_status, 200);
    got.append(chunk);
    return true;
  };
  auto r = client.stream(HttpRequest::get(server.url("/big")), body.size(), handler);
  ASSERT_TRUE(r.ok()) << r.error().detail;
  EXPECT_EQ(got, body);

  handler.on_data = [](std::string_view) { return false; };
  // on_head still looks at got. Left full from the first run, it would make on_head refuse the
  // transfer, and the abort would no longer come from on_data.
  got.clear();
  auto stopped = client.stream(HttpRequest::get(server.url("/big")), body.size(), handler);
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.error().kind, HttpErrorKind::Aborted);
}

TEST(HttpClient, DownloadWritesOnlyWholeSuccessfulBodies) {
  ScriptedHttpServer server;
  const std::string body(200'000, 'd');
  server.on("/file", ScriptedReply::text(body));
  server.on("/missing", ScriptedReply::text("nope", 404));
  ScriptedReply cut = ScriptedReply::text(body);
  cut.close_after = 50'000;
  server.on("/cut", cut);
  TempDir dir;
  const auto target = dir.path() / "download";
  HttpClient client({}, quick());

  auto ok = client.download_to_file(HttpRequest::get(server.url("/file")), target, body.size());
  ASSERT_TRUE(ok.ok()) << ok.error().detail;
  EXPECT_TRUE(ok->written);
  EXPECT_EQ(ok->bytes, body.size());
  EXPECT_EQ(read_file(target), body);
  // The target has to be gone, so that the exists() checks below show what each later download
  // leaves behind.
  std::filesystem::remove(target);

  auto missing = client.download_to_file(HttpRequest::get(server.url("/missing")), target, body.size());
  // A 404 is a completed exchange, not an error: the call succeeds and reports the status, and
  // written tells that no file was made.
  ASSERT_TRUE(missing.ok()) << missing.error().detail;
  EXPECT_EQ(missing->head.status, 404);
  EXPECT_FALSE(missing->written);
  EXPECT_FALSE(std::filesystem::exists(target));

  // The body has 200,000 bytes and the cap is 199,999, so the excess appears only at the very end,
  // when nearly all of the data has been received.
  auto over = client.download_to_file(HttpRequest::get(server.url("/file")), target, body.size() - 1);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().kind, HttpErrorKind::BodyTooLarge);
  EXPECT_FALSE(std::filesystem::exists(target));

  auto truncated = client.download_to_file(HttpRequest::get(server.url("/cut")), target, body.size());
  ASSERT_FALSE(truncated.ok());
  EXPECT_EQ(truncated.error().kind, HttpErrorKind::Transport);
  EXPECT_FALSE(std::filesystem::exists(target));

  // The folder "no" does not exist, so the file cannot be created there.
  auto unwritable = client.download_to_file(HttpRequest::get(server.url("/file")), dir.path() / "no" / "such", body.size());
  ASSERT_FALSE(unwritable.ok());
  EXPECT_EQ(unwritable.error().kind, HttpErrorKind::File);
}

// HTTPS against the real host name, mapped to loopback, as the program's tests do.
class HttpsClient : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so the authorities are static and made
  // once here. Both are reset after the last test, which also removes their temporary folders.
  static void SetUpTestSuite() {
    trusted_ = std::make_unique<TestCa>("Corvane Test CA");
    stranger_ = std::make_unique<TestCa>("Unknown CA");
  }
  static void TearDownTestSuite() {
    trusted_.reset();
    stranger_.reset();
  }

  // Trusts trusted_ and never stranger_. The server must already be running, because connect_to
  // puts its port into the entry; the default public port 443 matches https URLs that name no
  // port.
  HttpSettings settings_for(const ScriptedHttpServer& server) const {
    HttpSettings s;
    s.ca_file = trusted_->ca_file().string();
    s.connect_to = {server.connect_to("corvane.app")};
    return s;
  }

  static std::unique_ptr<TestCa> trusted_;
  static std::unique_ptr<TestCa> stranger_;
};
std::unique_ptr<TestCa> HttpsClient::trusted_;
std::unique_ptr<TestCa> HttpsClient::stranger_;

TEST_F(HttpsClient, TrustedCertificateForTheHostConnects) {
  auto cert = trusted_->issue({"corvane.app"});
  ScriptedHttpServer server({cert.cert_file, cert.key_file});
  server.on("/api/ping", ScriptedReply::json(R"({"ok":true})"));
  HttpClientOptions o = quick();
  o.https_only = true;
  HttpClient client(settings_for(server), o);
  auto r = client.get("https://corvane.app/api/ping", 100);
  ASSERT_TRUE(r.ok()) << r.error().detail;
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, R"({"ok":true})");
  // The header carries the name from the URL, not the loopback address or the server's actual
  // port.
  EXPECT_EQ(server.requests().at(0).header("Host"), "corvane.app");
}

TEST_F(HttpsClient, RefusesUntrustedIssuerAndWrongHostName) {
  struct Case {
    const char* what;
    TestCa* ca;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {"issuer not trusted", stranger_.get(), {"corvane.app"}},
      {"certificate for another host", trusted_.get(), {"other.example"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto cert = c.ca->issue(c.names);
    ScriptedHttpServer server({cert.cert_file, cert.key_file});
    server.on("/api/ping", ScriptedReply::text("must not be read"));
    HttpClient client(settings_for(server), quick());
    auto r = client.get("https://corvane.app/api/ping", 100);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, HttpErrorKind::Tls) << r.error().detail;
    // The TCP connection does take place, but the handshake fails before a request is sent.
    EXPECT_EQ(server.request_count(), 0u);
  }
}

TEST_F(HttpsClient, TruncationStallAndCapOverTls) {
  auto cert = trusted_->issue({"corvane.app"});
  ScriptedHttpServer server({cert.cert_file, cert.key_file});
  ScriptedReply cut = ScriptedReply::text(std::string(50'000, 'c'));
  // 20,000 of the 50,000 announced bytes arrive, and the cap of 50,000 used below would have
  // allowed them all.
  cut.close_after = 20'000;
  server.on("/cut", cut);
  ScriptedReply stall = ScriptedReply::text("x");
  stall.stall_after_headers = true;
  server.on("/stall", stall);
  // One byte over that cap, with no length announced, so the limit has to be found by counting.
  ScriptedReply big = ScriptedReply::text(std::string(50'001, 'b'));
  big.content_length = false;
  server.on("/big", big);
  HttpClientOptions o = quick(500ms);
  o.https_only = true;
  HttpClient client(settings_for(server), o);
  const std::vector<std::pair<std::string, HttpErrorKind>> cases = {
      {"/cut", HttpErrorKind::Transport},
      {"/stall", HttpErrorKind::TimedOut},
      {"/big", HttpErrorKind::BodyTooLarge},
  };
  for (const auto& [path, kind] : cases) {
    SCOPED_TRACE(path);
    auto r = client.get("https://corvane.app" + path, 50'000);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, kind) << r.error().detail;
  }
}

TEST(HttpClient, OneClientServesManyThreads) {
  ScriptedHttpServer server;
  // Echoing the target gives every request its own expected body, so a reply that reached the
  // wrong thread would not match.
  server.on("/n", [](const net::testing_http::RecordedRequest& req) { return ScriptedReply::text(req.target); });
  HttpClient client({}, quick());
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        const std::string target = "/n?t=" + std::to_string(t) + "&i=" + std::to_string(i);
        auto r = client.get(server.url(target), 100);
        // Threads only count their successes; the assertions run after the joins, when 6 threads
        // with 10 requests each must have added up to 60.
        if (r.ok() && r->body == target) ++good;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(good.load(), 60);
  EXPECT_EQ(server.request_count(), 60u);
}

TEST_F(HttpsClient, WithoutTheTestCaTheSystemStoreDoesNotTrustIt) {
  auto cert = trusted_->issue({"corvane.app"});
  ScriptedHttpServer server({cert.cert_file, cert.key_file});
  // Differs from settings_for in leaving ca_file at its default. connect_to is still needed, or
  // the request would go to the public host. The authority was generated for this run, so no
  // system store can contain it.
  HttpSettings s;
  s.connect_to = {server.connect_to("corvane.app")};
  HttpClient client(s, quick());
  auto r = client.get("https://corvane.app/", 100);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, HttpErrorKind::Tls);
}

}  // namespace
}  // namespace corvane::net
