/*
 * Lets a test send a command through the real dispatcher while its HTTP traffic stays on the local
 * machine. The settings trust the test certificate authority and redirect the host names to the
 * scripted server, so production URLs and certificate checks stay in use. A test installs its
 * commands on the dispatcher, scripts server replies, then uses call and waits for the answer.
 */
#pragma once
// The world of a space-view command test: the four outside hosts on one
// loopback HTTPS server under their real names, a gate scripted per call,
// a manual clock and a test application with the command installed.
#include <memory>
#include <string>

#include "commands/dispatcher.hpp"
#include "commands/testing/test_app.hpp"
#include "core/testing/manual_clock.hpp"
#include "net/testing/scripted_http_server.hpp"
#include "net/testing/test_ca.hpp"
#include "pulse_gate/testing/scripted_gate.hpp"

namespace corvane::space_view::testing {

using pulse_gate::testing::ScriptedGate;

// tls() picks these entries by index, so a host added here must be added to the certificate there
// too.
inline const char* const kSpaceHosts[] = {"sdo.gsfc.nasa.gov", "services.swpc.noaa.gov", "api.helioviewer.org",
                                          "ssd.jpl.nasa.gov"};

// Members are initialized in declaration order, and this order is needed: the server takes its
// certificate from ca, and app calls settings(), which reads both ca and server.
struct SpaceViewWorld {
  net::testing_http::TestCa ca;
  net::testing_http::ScriptedHttpServer server{tls(ca)};
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1'700'000'000);
  std::shared_ptr<ScriptedGate> gate = std::make_shared<ScriptedGate>();
  std::shared_ptr<commands::testing::TestApp> app = std::make_shared<commands::testing::TestApp>(settings());
  commands::Dispatcher dispatcher;

  SpaceViewWorld() {
    app->manage<pulse_gate::SessionGate>(gate);
    gate->script({ScriptedGate::signed_in("user-1")});
  }

  Settings settings() {
    Settings s;
    s.http.ca_file = ca.ca_file().string();
    for (const char* host : kSpaceHosts) s.http.connect_to.push_back(server.connect_to(host));
    return s;
  }

  static std::shared_ptr<commands::FixedCaller> pulse_page() {
    return std::make_shared<commands::FixedCaller>("pulse", "corvane://localhost/pulse/index.html");
  }

  commands::Answer call(const std::string& name, json args,
                        std::shared_ptr<const commands::CallerView> caller = pulse_page()) {
    // A missing answer becomes an ordinary failure, so a test sees an error text instead of
    // dereferencing an empty result.
    commands::testing::AnswerBox box;
    dispatcher.invoke_dispatch(app, commands::Call{name, std::move(args), std::move(caller), box.responder()});
    auto answer = box.wait();
    if (!answer) return fail("no answer");
    return *answer;
  }

 private:
  static net::testing_http::ScriptedHttpServer::Tls tls(net::testing_http::TestCa& ca) {
    auto cert = ca.issue({kSpaceHosts[0], kSpaceHosts[1], kSpaceHosts[2], kSpaceHosts[3]});
    return {cert.cert_file, cert.key_file};
  }
};

}  // namespace corvane::space_view::testing
