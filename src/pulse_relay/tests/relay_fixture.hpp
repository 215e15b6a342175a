#pragma once
// A signed-in desktop whose service fake answers the Pulse endpoint by a
// script per request, with a memory store under a fixed key, a recording
// toast sink, and relays that the test drives cycle by cycle.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/testing/temp_dir.hpp"
#include "notifications/state.hpp"
#include "notifications/testing/recording_toast_sink.hpp"
#include "system/protection/keyed_protector.hpp"
#include "pulse_gate/token.hpp"
#include "pulse_relay/activation.hpp"
#include "session/tests/gate_fixture.hpp"

namespace corvane::pulse_relay::testing {

// The relay tests stand on the session gate's fixture.
using namespace session::testing;

inline const std::string kSubject = std::string(32, 'c') + std::string(32, '7');
inline const std::string kPulseId = "0123456789abcdef0123456789ABCDEF";
inline const std::string kPeer = std::string(64, 'e');

inline std::shared_ptr<protection::DataProtector> fixed_key() {
  protection::ProtectionKey key;
  key.fill(7);
  return std::make_shared<protection::KeyedProtector>([key]() -> Result<protection::ProtectionKey> { return key; });
}

inline pulse::Preferences on_preferences() {
  pulse::Preferences p = pulse::default_preferences();
  p.country = "FR";
  return p;
}

inline json received(const std::string& id, const std::string& subject = kPeer, const char* country = "DE") {
  json e = {{"type", "received"}, {"id", id}, {"subject", subject}, {"mood", "good"}};
  if (country) e["country"] = country;
  return e;
}

struct RelayFixture : GateFixture {
  corvane::testing::TempDir dir{"corvane-relay"};
  std::shared_ptr<notifications::State> notices =
      std::make_shared<notifications::State>(dir.path() / "notices.json", notifications::Store{});
  std::shared_ptr<notifications::testing::RecordingToastSink> sink =
      std::make_shared<notifications::testing::RecordingToastSink>();

  // Answers one request of the Pulse endpoint, given its body.
  using Responder = std::function<net::testing_http::ScriptedReply(const json& body)>;

  RelayFixture() {
    state = std::make_shared<pulse::State>(PulseSettings{}, dir.path(), fixed_key());
    server.on("/api/pulse/live", [this](const net::testing_http::RecordedRequest& r) {
      json body = json::parse(r.body, nullptr, false);
      Responder reply;
      {
        // Taken out under the lock, answered outside it: a script may take the Pulse lock.
        std::lock_guard lock(mutex_);
        if (!scripted_.empty()) {
          reply = std::move(scripted_.front());
          scripted_.pop_front();
        } else {
          reply = fallback_;
        }
      }
      return reply(body);
    });
    server.on("/api/pulse/access", net::testing_http::ScriptedReply::json(R"({"authorized":true,"subject":"member-1"})"));
  }
  ~RelayFixture() {
    {
      std::lock_guard lock(mutex_);
      relays_.clear();
    }
    release_app();
  }

  // The application on the fixture's clock, with the toast sink and notices.
  void begin() {
    start(true);
    app->manage(notices);
    app->manage<notifications::ToastSink>(sink);
  }

  // Replies for the next requests, in order; afterwards the fallback.
  void then(Responder r) {
    std::lock_guard lock(mutex_);
    scripted_.push_back(std::move(r));
  }
  void then_json(json reply, int status = 200) {
    then([reply = reply.dump(), status](const json&) { return net::testing_http::ScriptedReply::json(reply, status); });
  }
  void then_reply(net::testing_http::ScriptedReply reply) {
    then([reply](const json&) { return reply; });
  }
  void otherwise(Responder r) {
    std::lock_guard lock(mutex_);
    fallback_ = std::move(r);
  }

  RelayLauncher launcher() {
    return [this](shell::App&, std::unique_ptr<PulseRelay> relay) -> Status {
      std::lock_guard lock(mutex_);
      relays_.push_back(std::move(relay));
      return {};
    };
  }
  std::size_t relay_count() {
    std::lock_guard lock(mutex_);
    return relays_.size();
  }
  PulseRelay& relay(std::size_t i = SIZE_MAX) {
    std::lock_guard lock(mutex_);
    return *relays_.at(i == SIZE_MAX ? relays_.size() - 1 : i);
  }

  Status activate(const pulse::Preferences& p = on_preferences(), std::optional<std::uint64_t> gen = std::nullopt) {
    session::ActivationStart s{session::testing::kTokenA, pulse_gate::token_digest(session::testing::kTokenA), gen ? *gen : generation(), p};
    return activate_pulse_relay(*app, s, launcher());
  }
  // An activated relay, the requests of its activation forgotten.
  PulseRelay& running(const pulse::Preferences& p = on_preferences()) {
    auto started = activate(p);
    EXPECT_TRUE(started.ok()) << started.error();
    return relay();
  }

  // The bodies sent to the Pulse endpoint, in order.
  std::vector<json> bodies() {
    std::vector<json> out;
    for (const auto& r : server.requests())
      if (r.path == "/api/pulse/live") out.push_back(json::parse(r.body, nullptr, false));
    return out;
  }
  std::vector<std::string> actions() {
    std::vector<std::string> out;
    for (const auto& b : bodies()) out.push_back(b.value("action", "?"));
    return out;
  }

  // The account's store file replaced by a folder that no file can be
  // renamed over (rights do not stop a test run as root), and put back.
  std::filesystem::path store_file() { return dir.path() / "pulse-memories" / (kSubject + ".dpapi"); }
  void break_store() {
    std::filesystem::remove_all(store_file());
    std::filesystem::create_directories(store_file() / "in-the-way");
  }
  void mend_store() { std::filesystem::remove_all(store_file()); }

  std::string status() { return state->fields.lock()->status; }
  std::vector<pulse::Event> take_events() { return state->fields.lock()->events.take_all(); }
  std::vector<pulse::Memory> memories() {
    auto f = state->fields.lock();
    return f->data ? f->data->data.memories : std::vector<pulse::Memory>{};
  }

 private:
  std::mutex mutex_;
  std::deque<Responder> scripted_;
  Responder fallback_ = [](const json& body) {
    if (body.value("action", "") == "poll")
      return net::testing_http::ScriptedReply::json(json{{"subject", kSubject}}.dump());
    return net::testing_http::ScriptedReply::json("{}");
  };
  std::vector<std::unique_ptr<PulseRelay>> relays_;
};

}  // namespace corvane::pulse_relay::testing
