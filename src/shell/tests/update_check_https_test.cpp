// The update check against a loopback HTTPS fake of the service.
#include <gtest/gtest.h>

#include "shell/testing/fake_shell.hpp"
#include "net/testing/scripted_http_server.hpp"
#include "net/testing/test_ca.hpp"
#include "shell/update_check.hpp"

namespace corvane::shell {
namespace {

class UpdateCheckHttps : public ::testing::Test {
 protected:
  UpdateCheckHttps()
      : cert(ca.issue({"corvane.test"})), server(corvane::net::testing_http::ScriptedHttpServer::Tls{cert.cert_file, cert.key_file}) {
    settings.service.base_url = "https://corvane.test";
    settings.http.ca_file = ca.ca_file().string();
    settings.http.connect_to = {server.connect_to("corvane.test")};
  }
  void run() {
    App app(settings, AppIdentity{}, shell);
    UpdateCheck(app, "0.6.37", https_release_fetch(settings)).cycle();
  }
  corvane::net::testing_http::TestCa ca;
  corvane::net::testing_http::TestCertificate cert;
  corvane::net::testing_http::ScriptedHttpServer server;
  Settings settings;
  testing::FakeShell shell;
};

TEST_F(UpdateCheckHttps, NewerReleaseAsksAndSendsNoCache) {
  server.on("/desktop-release.json", corvane::net::testing_http::ScriptedReply::json(R"({"version":"0.6.38"})"));
  shell.answer_yes = true;
  run();
  ASSERT_EQ(shell.boxes.size(), 1u);
  EXPECT_EQ(shell.opened, std::vector<std::string>{"https://corvane.test/desktop.html"});
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("Cache-Control").value_or(""), "no-cache");
}

TEST_F(UpdateCheckHttps, RedirectsAndOversizedRecordsEndSilently) {
  corvane::net::testing_http::ScriptedReply moved;
  moved.status = 301;
  moved.headers = {{"Location", "https://corvane.test/other.json"}};
  server.on("/desktop-release.json", moved);
  server.on("/other.json", corvane::net::testing_http::ScriptedReply::json(R"({"version":"9.0.0"})"));
  run();
  EXPECT_TRUE(shell.boxes.empty());
  EXPECT_EQ(server.request_count(), 1u) << "the redirect is not followed";

  server.on("/desktop-release.json",
            corvane::net::testing_http::ScriptedReply::json(R"({"version":"9.0.0","pad":")" + std::string(5000, 'x') + "\"}"));
  run();
  EXPECT_TRUE(shell.boxes.empty());
}

TEST_F(UpdateCheckHttps, PlainHttpServiceIsNotAsked) {
  settings.service.base_url = "http://corvane.test";
  server.on("/desktop-release.json", corvane::net::testing_http::ScriptedReply::json(R"({"version":"9.0.0"})"));
  run();
  EXPECT_TRUE(shell.boxes.empty());
  EXPECT_EQ(server.request_count(), 0u);
}

}  // namespace
}  // namespace corvane::shell
