#pragma once
// A signed-in desktop against a loopback HTTPS fake of the service: the
// FakeShell's web view "main" on the service, "pulse" on the local origin,
// and a cookie jar holding one passkey session.
#include <chrono>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/testing/manual_clock.hpp"
#include "net/testing/scripted_http_server.hpp"
#include "net/testing/test_ca.hpp"
#include "session/passkey_gate.hpp"
#include "session/passkey_session.hpp"
#include "pulse/state.hpp"
#include "shell/app.hpp"
#include "shell/testing/fake_shell.hpp"
#include "feeds/state.hpp"

namespace corvane::session::testing {

inline const std::string kTokenA = std::string(40, 'A') + "-_9";
inline const std::string kTokenB = std::string(40, 'b') + "Z_-";
inline constexpr const char* kPulseUrl = "corvane://localhost/pulse/index.html";

inline shell::Cookie session_cookie(std::string value) {
  return shell::Cookie{std::string(kSessionCookie), std::move(value), "corvane.test", "/", true, true};
}

struct GateFixture {
  net::testing_http::TestCa ca;
  net::testing_http::TestCertificate cert = ca.issue({"corvane.test"});
  net::testing_http::ScriptedHttpServer server{net::testing_http::ScriptedHttpServer::Tls{cert.cert_file, cert.key_file}};
  Settings settings;
  shell::testing::FakeShell shell;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1'718'000'000);
  std::shared_ptr<pulse::State> state = std::make_shared<pulse::State>();
  feeds::SharedState solar = feeds::make_shared_state({});
  // What the gate was given.
  Result<std::optional<pulse::Preferences>> stored = std::optional<pulse::Preferences>{};
  std::vector<json> store_opened_for;
  std::vector<ActivationStart> activations;
  std::mutex activation_mutex;
  // Destroyed first: its workers end before what they record into.
  std::shared_ptr<shell::App> app;
  std::shared_ptr<PasskeyGate> gate;

  GateFixture() {
    settings.service.base_url = "https://corvane.test";
    settings.http.ca_file = ca.ca_file().string();
    settings.http.connect_to = {server.connect_to("corvane.test")};
    shell.views["main"].url = "https://corvane.test/home";
    shell.views["pulse"].url = kPulseUrl;
    shell.jar = {session_cookie(kTokenA)};
  }

  GateFixture(const GateFixture&) = delete;
  GateFixture& operator=(const GateFixture&) = delete;
  // Work that answered a call may still hold the application for a moment;
  // the application ends here, on this thread, never on one of its own.
  ~GateFixture() { release_app(); }
  void release_app() {
    for (int i = 0; i < 1000 && app && app.use_count() > 1; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    app.reset();
  }

  // Builds the application and the gate from the settings as they are now;
  // the application's own clock is the system's unless asked for the fixture's.
  void start(bool app_on_fixture_clock = false) {
    release_app();
    app = std::make_shared<shell::App>(settings, shell::AppIdentity{}, shell, 1,
                                       app_on_fixture_clock ? std::shared_ptr<Clock>(clock) : nullptr);
    app->manage(state);
    app->manage<feeds::State>(solar);
    GateServices services;
    services.clock = clock;
    services.stored_preferences = [this](const json& access) {
      store_opened_for.push_back(access);
      return stored;
    };
    services.start_activation = [this](ActivationStart s) {
      std::lock_guard lock(activation_mutex);
      activations.push_back(std::move(s));
    };
    gate = std::make_shared<PasskeyGate>(*app, std::move(services));
    app->manage<pulse_gate::SessionGate>(gate);
  }

  std::size_t activation_count() {
    std::lock_guard lock(activation_mutex);
    return activations.size();
  }

  std::uint64_t generation() { return state->fields.lock()->generation; }
  bool pulse_visible() { return solar->fields.lock()->pulse_visible; }
  bool told_cleared() const {
    for (const auto& s : shell.scripts)
      if (s == std::string("pulse: ") + std::string(kSessionClearedScript)) return true;
    return false;
  }
};

}  // namespace corvane::session::testing
