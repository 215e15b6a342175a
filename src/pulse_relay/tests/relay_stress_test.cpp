// The commands, real relay threads, a reader like the feed thread and resets
// all at once, for a bounded number of rounds: run under a sanitizer, and
// afterwards the state is one that a reset leaves.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "pulse_relay/pulse_commands.hpp"
#include "pulse_relay/tests/relay_fixture.hpp"

namespace corvane::pulse_relay {
namespace {

TEST(RelayStress, CommandsRelaysFeedReaderAndResetsTogether) {
  testing::RelayFixture f;
  f.settings.pulse.relay_idle = std::chrono::milliseconds(1);
  f.settings.pulse.relay_poll_period = std::chrono::milliseconds(3);
  f.settings.pulse.relay_session_retry = std::chrono::milliseconds(1);
  f.settings.pulse.activation_look_gap = std::chrono::milliseconds(1);
  f.start(false);  // real threads on the system clock
  f.app->manage(f.notices);
  f.app->manage<notifications::ToastSink>(f.sink);
  f.shell.window = false;  // every Pulse may toast
  std::atomic<int> n{0};
  f.otherwise([&n](const json& body) {
    char id[33];
    std::snprintf(id, sizeof id, "%032x", n++);
    json reply = {{"subject", testing::kSubject},
                  {"availableRecipients", 3},
                  {"community", {{"b", 1}, {"a", 2}}},
                  {"events", {testing::received(id), {{"type", "delivered"}, {"id", id}}}}};
    if (body.value("action", "") == "leave") reply = json::object();
    return net::testing_http::ScriptedReply::json(reply.dump());
  });

  commands::FixedCaller page("pulse", testing::kPulseUrl);
  RelayLauncher on_threads = [](shell::App& app, std::unique_ptr<PulseRelay> relay) {
    return app.threads().start(ThreadPlan{"pulse-relay", std::chrono::milliseconds(0), FirstCycle::AtStart},
                               relay_thread_body(std::move(relay)));
  };
  constexpr int kRounds = 40;
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    for (int i = 0; i < kRounds; ++i) {
      pulse::Preferences p = testing::on_preferences();
      p.enabled = i % 4 != 3;
      (void)enable_pulse(*f.app, *f.gate, page, p, on_threads);
    }
  });
  threads.emplace_back([&] {
    for (int i = 0; i < kRounds; ++i) {
      (void)run_pulse_action(*f.app, *f.gate, page, {i % 3 ? "send" : "block", std::string(64, 'a' + i % 6)});
      (void)read_pulse_status(*f.app, *f.gate, page);
    }
  });
  threads.emplace_back([&] {
    for (int i = 0; i < kRounds; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      if (i % 5 == 0) pulse::reset_pulse_state(*f.state);
      session::ActivationStart s{testing::kTokenA, pulse_gate::token_digest(testing::kTokenA), f.generation(), testing::on_preferences()};
      if (i % 7 == 0) run_pulse_activation(*f.app, s, on_threads);
    }
  });
  threads.emplace_back([&] {
    // What the feed thread reads and writes.
    for (int i = 0; i < kRounds * 20; ++i) {
      auto fields = f.state->fields.lock();
      fields->feed_check_attempt = std::chrono::steady_clock::now();
      bool granted = fields->relay.has_value() && fields->preferences && fields->preferences->enabled &&
                     fields->session_checked_for(fields->session_digest);
      (void)granted;
    }
  });
  for (auto& t : threads) t.join();

  pulse::reset_pulse_state(*f.state);
  // Every relay thread notices the reset and leaves.
  for (int i = 0; i < 2000 && !f.app->threads().running().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(f.app->threads().running().empty());
  auto fields = f.state->fields.lock();
  EXPECT_FALSE(fields->relay.has_value());
  EXPECT_FALSE(fields->data.has_value());
  EXPECT_EQ(fields->status, "Disabled");
  EXPECT_LE(f.notices->toast_count(), 200u);
  EXPECT_GT(n.load(), 0);  // the relays did exchange
}

}  // namespace
}  // namespace corvane::pulse_relay
