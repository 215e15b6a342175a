/*
 * Runs get_json_capped against replies scripted per path and checks when it yields a value and
 * when it yields nothing. Each test scripts its own server, builds a client with client() and then
 * fetches by path. The cases cover the size limit, the status code, and bodies or transfers that
 * give no usable document.
 */
#include "net/json_capped.hpp"

#include <gtest/gtest.h>

#include "net/testing/scripted_http_server.hpp"

namespace corvane::net {
namespace {

using net::testing_http::ScriptedHttpServer;
using net::testing_http::ScriptedReply;
using namespace std::chrono_literals;

HttpClient client() {
  HttpClientOptions o;
  o.connect_timeout = 2000ms;
  o.total_timeout = 10'000ms;
  return HttpClient({}, o);
}

// A JSON string document of exactly `size` bytes.
std::string json_of_size(std::size_t size) { return "\"" + std::string(size - 2, 'a') + "\""; }

TEST(GetJsonCapped, DecodesUpToTheCapAndNotOneByteMore) {
  ScriptedHttpServer server;
  // The size counts the two quotes, so 4,000,000 bytes decode to a string of 3,999,998 characters.
  server.on("/exact", ScriptedReply::json(json_of_size(4'000'000)));
  server.on("/over", ScriptedReply::json(json_of_size(4'000'001)));
  const auto c = client();
  auto exact = get_json_capped(c, server.url("/exact"));
  ASSERT_TRUE(exact.has_value());
  EXPECT_EQ(exact->get<std::string>().size(), 3'999'998u);
  EXPECT_FALSE(get_json_capped(c, server.url("/over")).has_value());
}

TEST(GetJsonCapped, OnlyA2xxReplyIsData) {
  ScriptedHttpServer server;
  const std::string body = R"({"hashrate":12})";
  struct Case {
    int status;
    bool data;
  };
  const std::vector<Case> cases = {
      {200, true}, {203, true}, {299, true},
      {404, false}, {500, false},
      {301, false}, {302, false}, {304, false}, {399, false},
      {600, false}, {199, false},
  };
  const auto c = client();
  for (const auto& k : cases) {
    SCOPED_TRACE(k.status);
    const std::string path = "/s" + std::to_string(k.status);
    ScriptedReply reply = ScriptedReply::json(body, k.status);
    // Redirects point at /s200, which the first case has already scripted with good data, so a
    // client that followed one would return a value and fail the check. Keep the 200 case ahead of
    // the 3xx ones.
    if (k.status / 100 == 3) reply.headers.emplace_back("Location", server.url("/s200"));
    server.on(path, reply);
    auto value = get_json_capped(c, server.url(path));
    EXPECT_EQ(value.has_value(), k.data);
    // EXPECT_EQ does not stop the test on a mismatch, so value is tested again before it is
    // dereferenced.
    if (k.data && value) {
      EXPECT_EQ((*value)["hashrate"], 12);
    }
  }
}

TEST(GetJsonCapped, BadBodiesAndTransportFailuresGiveNothing) {
  ScriptedHttpServer server;
  server.on("/dup", ScriptedReply::json(R"({"a":1,"a":2})"));
  server.on("/bad", ScriptedReply::json(R"({"a":)"));
  server.on("/empty", ScriptedReply::json(""));
  ScriptedReply cut = ScriptedReply::json(R"({"a":"0123456789"})");
  cut.close_after = 5;
  server.on("/cut", cut);
  const auto c = client();
  for (const char* path : {"/dup", "/bad", "/empty", "/cut", "/unscripted"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(get_json_capped(c, server.url(path)).has_value());
  }
}

}  // namespace
}  // namespace corvane::net
