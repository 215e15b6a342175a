// The presence heartbeat reads the mining flag through the mining state's
// own hook, as set-up wires it.
#include <gtest/gtest.h>

#include <filesystem>

#include "main/subsystems.hpp"
#include "mining/session.hpp"
#include "mining/testing/fake_child.hpp"
#include "net/testing/scripted_http_server.hpp"
#include "net/testing/test_ca.hpp"
#include "session/presence.hpp"
#include "shell/testing/fake_shell.hpp"

namespace corvane::main {
namespace {

using net::testing_http::ScriptedReply;

TEST(PresenceMining, OnlyARunningMinerCountsAsMining) {
  net::testing_http::TestCa ca;
  auto cert = ca.issue({"corvane.test"});
  net::testing_http::ScriptedHttpServer server(net::testing_http::ScriptedHttpServer::Tls{cert.cert_file, cert.key_file});
  server.on("/api/desktop-heartbeat", ScriptedReply::json(R"({"online":1,"mining":1})"));
  Settings settings;
  settings.service.base_url = "https://corvane.test";
  settings.http.ca_file = ca.ca_file().string();
  settings.http.connect_to = {server.connect_to("corvane.test")};
  const auto dir = std::filesystem::temp_directory_path() / ("presence-mining-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  shell::testing::FakeShell desktop;
  shell::App app(settings, shell::AppIdentity{}, desktop, 1);
  main::manage_mining_state(app, dir);
  auto mining = app.state<mining::State>();
  session::PresenceHeartbeat heartbeat(app);
  auto sent_mining = [&] {
    heartbeat.cycle();
    const std::string body = server.requests().back().body;
    return body.find(R"("mining":true})") != std::string::npos;
  };

  EXPECT_FALSE(sent_mining()) << "no child";
  auto script = std::make_shared<mining::testing::ChildScript>();
  mining->session.lock()->child = std::make_unique<mining::testing::FakeChild>(script);
  EXPECT_TRUE(sent_mining());
  script->ended = true;  // ended, and the watchdog has not noticed yet
  EXPECT_FALSE(sent_mining());
  script->ended = false;
  mining->session.lock().poison();
  EXPECT_FALSE(sent_mining()) << "a poisoned mining lock reports false";
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace corvane::main
