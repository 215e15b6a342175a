// The key thread against a loopback HTTPS server with a test CA.
#include <gtest/gtest.h>

#include <thread>

#include "identity_fixture.hpp"
#include "net/testing/scripted_http_server.hpp"
#include "net/testing/test_ca.hpp"
#include "core/threads.hpp"
#include "pairing/key_client.hpp"
#include "pairing/key_thread.hpp"

namespace corvane::pairing {
namespace {

using namespace std::chrono_literals;
using corvane::net::testing_http::ScriptedHttpServer;
using corvane::net::testing_http::ScriptedReply;
using corvane::net::testing_http::TestCa;

const std::string kKeyA = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string kKeyB = "FEDCBA9876543210FEDCBA9876543210FEDCBA9876543210FEDCBA9876543210";

std::string key_body(const std::string& key) { return R"({"verifyKey":")" + key + R"(","rotatesAt":null})"; }

class KeyThreadTest : public testing::IdentityFixture {
 protected:
  static void SetUpTestSuite() { ca_ = std::make_unique<TestCa>("Corvane Test CA"); }
  static void TearDownTestSuite() { ca_.reset(); }

  void SetUp() override {
    IdentityFixture::SetUp();
    issuer.key.lock()->reset();
    auto cert = ca_->issue({"corvane.test"});
    server_ = std::make_unique<ScriptedHttpServer>(ScriptedHttpServer::Tls{cert.cert_file, cert.key_file});
    settings_.service.base_url = "https://corvane.test";
    settings_.http.ca_file = ca_->ca_file().string();
    settings_.http.connect_to = {server_->connect_to("corvane.test")};
  }

  void serve(ScriptedReply reply) { server_->on("/api/desktop/key", std::move(reply)); }
  void cycle() {
    auto fetcher = desktop_http_client(settings_.http, settings_.mining);
    fetch_verify_key(issuer, mining, clock, fetcher.get(), key_url(settings_.service, settings_.mining));
  }
  std::optional<std::string> stored() { return *issuer.key.lock(); }

  static std::unique_ptr<TestCa> ca_;
  std::unique_ptr<ScriptedHttpServer> server_;
  Settings settings_;
};
std::unique_ptr<TestCa> KeyThreadTest::ca_;

TEST_F(KeyThreadTest, StoresReplacesAndResetsOnChange) {
  serve(ScriptedReply::json(key_body(kKeyA)));
  cycle();
  EXPECT_EQ(stored(), kKeyA);
  EXPECT_EQ(mining.session.lock()->status, "Identity service changed. Start again.");
  auto req = server_->requests().at(0);
  EXPECT_EQ(req.method, "GET");
  EXPECT_EQ(req.target, "/api/desktop/key");
  EXPECT_FALSE(req.header("Cookie"));

  mining.session.lock()->status = "marker";
  cycle();
  EXPECT_EQ(mining.session.lock()->status, "marker") << "the same key causes no reset";

  serve(ScriptedReply::json(key_body(kKeyB)));
  cycle();
  EXPECT_EQ(stored(), kKeyB) << "upper case stored as sent";
  EXPECT_EQ(mining.session.lock()->status, "Identity service changed. Start again.");
}

TEST_F(KeyThreadTest, BadRepliesLeaveTheKeyAndCauseNoReset) {
  *issuer.key.lock() = kKeyA;
  std::string big = R"({"verifyKey":")" + kKeyB + R"(","pad":")" + std::string(70'000, 'p') + R"("})";
  const std::vector<std::pair<const char*, ScriptedReply>> cases = {
      {"63 digits", ScriptedReply::json(key_body(kKeyB.substr(1)))},
      {"65 digits", ScriptedReply::json(key_body(kKeyB + "0"))},
      {"a g", ScriptedReply::json(key_body("g" + kKeyB.substr(1)))},
      {"status 500", ScriptedReply::json(key_body(kKeyB), 500)},
      {"not JSON", ScriptedReply::text("verifyKey " + kKeyB)},
      {"over 64 KiB", ScriptedReply::json(big)},
      {"redirect", [] {
         auto r = ScriptedReply::text("", 302);
         r.headers.push_back({"Location", "https://corvane.test/api/desktop/key2"});
         return r;
       }()},
      {"slower than 1.6 s", [] {
         auto r = ScriptedReply::json(key_body(kKeyB));
         r.delay = 2000ms;
         return r;
       }()},
  };
  server_->on("/api/desktop/key2", ScriptedReply::json(key_body(kKeyB)));
  for (const auto& [name, reply] : cases) {
    mining.session.lock()->status = "marker";
    serve(reply);
    cycle();
    EXPECT_EQ(stored(), kKeyA) << name;
    EXPECT_EQ(mining.session.lock()->status, "marker") << name;
  }
  EXPECT_EQ(server_->requests().size(), cases.size()) << "the redirect was not followed";
}

TEST_F(KeyThreadTest, ReplyJustUnderTheCapIsRead) {
  std::string body = R"({"verifyKey":")" + kKeyA + R"(","pad":")";
  body += std::string(65'536 - body.size() - 2, 'p') + R"("})";
  ASSERT_EQ(body.size(), 65'536u);
  serve(ScriptedReply::json(body));
  cycle();
  EXPECT_EQ(stored(), kKeyA);
}

TEST_F(KeyThreadTest, RefusesPlainHttp) {
  ScriptedHttpServer plain;
  plain.on("/api/desktop/key", ScriptedReply::json(key_body(kKeyA)));
  settings_.service.base_url = "http://corvane.test";
  settings_.http.connect_to = {plain.connect_to("corvane.test", 80)};
  cycle();
  EXPECT_FALSE(stored());
  EXPECT_EQ(plain.request_count(), 0u);
}

TEST_F(KeyThreadTest, ThreadFetchesAtOnceAndAfterEachPeriod) {
  serve(ScriptedReply::json(key_body(kKeyA)));
  {
    ThreadSet threads(std::shared_ptr<Clock>(&clock, [](Clock*) {}));
    ASSERT_TRUE(threads
                    .start(ThreadPlan{"identity-verify", settings_.mining.identity_key_period, FirstCycle::AtStart},
                           identity_verification(issuer, mining, clock, settings_))
                    .ok());
    for (int i = 0; i < 1000 && server_->request_count() < 3; ++i) std::this_thread::sleep_for(5ms);
  }
  EXPECT_GE(server_->request_count(), 3u);
  EXPECT_EQ(stored(), kKeyA);
  // Each cycle after the first waited one period on the manual clock.
  EXPECT_GE(clock.now_unix(), 1'700'000'000 + 15 * 2);
}

TEST_F(KeyThreadTest, ACycleWithoutAClientFetchesNothing) {
  serve(ScriptedReply::json(key_body(kKeyA)));
  IdentityVerification none{issuer, mining, clock, [] { return std::unique_ptr<KeyFetcher>(); },
                            key_url(settings_.service, settings_.mining)};
  none.cycle();
  EXPECT_EQ(server_->request_count(), 0u);
  EXPECT_FALSE(stored());
}

}  // namespace
}  // namespace corvane::pairing
