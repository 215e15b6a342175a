// The Pulse state's reset, its event ring and the relay channel.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "system/protection/keyed_protector.hpp"
#include "pulse/state.hpp"

#include <unistd.h>

namespace corvane::pulse {
namespace {

// Gives each field a value that differs from its reset value, so a field the reset forgot, or one
// it cleared by mistake, shows up in the checks below.
TEST(ResetPulseState, ClearsTheRelayAndKeepsTheSessionSide) {
  State state;
  auto channel = RelayChannel::make(32);
  const SteadyTime t0 = SteadyTime{} + std::chrono::seconds(5);
  {
    auto f = state.fields.lock();
    // Starting at 7 tells an increment from a fixed restart value: the reset must leave 8.
    f->generation = 7;
    f->activating = true;
    // Copies the sender, so the channel has two until the block below destroys the local one. With
    // that one alive, the last receive of this test could not report `closed`.
    f->relay.emplace(channel.first);
    f->relay_session = pulse_gate::Digest{1};
    f->status = "Online · HTTPS relay";
    f->events.push(SearchingEvent{});
    f->preferences = default_preferences();
    f->data = OpenStore{"pulse-memories/x.dpapi", std::string(64, 'a'), Data{}, nullptr};
    f->available_recipients = 3;
    f->community = json::object();
    f->session_digest = pulse_gate::Digest{9};
    f->session_checked_at = t0;
    f->feed_check_attempt = t0;
    f->last_pulse_toast = t0;
    f->pulse_selected = true;
  }
  { auto keep = std::move(channel.first); }  // only the state's sender is left
  // The scope above has already given up its lock on the fields, because the reset needs that same
  // lock.
  reset_pulse_state(state);
  auto f = state.fields.lock();
  EXPECT_EQ(f->generation, 8u);
  EXPECT_FALSE(f->activating);
  EXPECT_FALSE(f->relay.has_value());
  EXPECT_FALSE(f->relay_session.has_value());
  EXPECT_EQ(f->status, "Disabled");
  EXPECT_TRUE(f->events.empty());
  EXPECT_FALSE(f->preferences.has_value());
  EXPECT_FALSE(f->data.has_value());
  EXPECT_FALSE(f->available_recipients.has_value());
  EXPECT_FALSE(f->community.has_value());
  EXPECT_FALSE(f->session_checked_at.has_value());
  // The digest outlives the reset although the time of its check does not, so the token is still
  // known but no longer counts as checked.
  EXPECT_EQ(f->session_digest, pulse_gate::Digest{9});
  EXPECT_EQ(f->feed_check_attempt, t0);
  EXPECT_EQ(f->last_pulse_toast, t0);
  EXPECT_TRUE(f->pulse_selected);
  // The relay thread receives Stop, then learns that nobody can send any more.
  auto taken = channel.second.try_recv();
  ASSERT_TRUE(taken.message.has_value());
  EXPECT_TRUE(std::holds_alternative<Stop>(*taken.message));
  // `closed` needs both an empty queue and no sender: the receive above took Stop, and the reset
  // dropped the state's sender.
  EXPECT_TRUE(channel.second.try_recv().closed);
}

TEST(ResetPulseState, WithAFullQueueStillDropsTheSender) {
  State state;
  auto channel = RelayChannel::make(1);
  // Fills the only place, so the reset has no room to queue Stop.
  ASSERT_EQ(channel.first.try_send(SendPulse{}), SendOutcome::Sent);
  state.fields.lock()->relay.emplace(std::move(channel.first));
  reset_pulse_state(state);
  // The receiver gets the older SendPulse and then the closed channel, never a Stop. Dropping the
  // sender is therefore what ends the relay when the queue is full.
  EXPECT_TRUE(std::holds_alternative<SendPulse>(*channel.second.try_recv().message));
  EXPECT_TRUE(channel.second.try_recv().closed);
}

// Two resets of a fresh state take the generation from 0 to 2, so it advances even when there is
// nothing to clear.
TEST(ResetPulseState, WithoutARelayOnlyAdvancesAndClears) {
  State state;
  reset_pulse_state(state);
  reset_pulse_state(state);
  auto f = state.fields.lock();
  EXPECT_EQ(f->generation, 2u);
  EXPECT_EQ(f->status, "Disabled");
}

TEST(ResetPulseState, APoisonedLockChangesNothing) {
  State state;
  try {
    auto f = state.fields.lock();
    f->status = "Online · HTTPS relay";
    // The exception leaves the block while `f` still holds the lock, and that is what poisons it.
    throw std::runtime_error("relay failed");
  } catch (const std::runtime_error&) {
  }
  reset_pulse_state(state);
  // A poisoned lock can still be taken and its fields read, so code that must respect the
  // poisoning has to ask for it.
  auto f = state.fields.lock();
  EXPECT_EQ(f->generation, 0u);
  EXPECT_EQ(f->status, "Online · HTTPS relay");
}

TEST(EventRing, KeepsTheNewest200) {
  State state;
  auto f = state.fields.lock();
  // Pushes "0" to "200", one more than the ring holds. The last push evicts "0", which leaves "1"
  // at the front and "200" at the back.
  for (int i = 0; i < 201; ++i) f->events.push(ErrorEvent{std::to_string(i)});
  auto all = f->events.take_all();
  ASSERT_EQ(all.size(), 200u);
  EXPECT_EQ(std::get<ErrorEvent>(all.front()).code, "1");
  EXPECT_EQ(std::get<ErrorEvent>(all.back()).code, "200");
  EXPECT_TRUE(f->events.empty());
}

TEST(RelayChannel, The33rdMessageIsRefusedAtOnce) {
  auto [tx, rx] = RelayChannel::make(32);
  for (int i = 0; i < 32; ++i) ASSERT_EQ(tx.try_send(SendPulse{}), SendOutcome::Sent) << i;
  EXPECT_EQ(tx.try_send(Block{"b"}), SendOutcome::Full);
  // Starts as Sent, so the check for Full passes only if `reserve` really writes its reason.
  SendOutcome why = SendOutcome::Sent;
  EXPECT_FALSE(tx.reserve(&why).has_value());
  EXPECT_EQ(why, SendOutcome::Full);
  // Taking one message frees one place, which the Stop below fills.
  ASSERT_TRUE(rx.try_recv().message.has_value());
  EXPECT_EQ(tx.try_send(Stop{}), SendOutcome::Sent);
}

TEST(RelayChannel, AReservationHoldsAPlaceUntilUsedOrGivenBack) {
  auto [tx, rx] = RelayChannel::make(2);
  auto a = tx.reserve();
  auto b = tx.reserve();
  ASSERT_TRUE(a && b);
  // Two unused reservations fill a channel of two, although nothing is queued yet.
  EXPECT_EQ(tx.try_send(SendPulse{}), SendOutcome::Full);
  b.reset();  // given back
  EXPECT_EQ(tx.try_send(Block{"x"}), SendOutcome::Sent);
  EXPECT_EQ(tx.try_send(SendPulse{}), SendOutcome::Full);
  // Uses the place held since the start, so it succeeds while `try_send` reports Full. The message
  // is queued now and not at the time of the reservation, so Block, sent earlier, is received
  // first.
  a->send(React{"id", Reaction::Hug});
  a.reset();
  EXPECT_TRUE(std::holds_alternative<Block>(*rx.try_recv().message));
  auto react = rx.try_recv();
  ASSERT_TRUE(react.message.has_value());
  EXPECT_EQ(std::get<React>(*react.message).reaction, Reaction::Hug);
  // Nothing is queued, but `tx` still exists, so the receive reports neither a message nor
  // `closed`.
  auto empty = rx.try_recv();
  EXPECT_FALSE(empty.message.has_value());
  EXPECT_FALSE(empty.closed);
}

TEST(RelayChannel, ClosedOnlyAfterTheLastSenderAndTheLastMessage) {
  auto [tx, rx] = RelayChannel::make(4);
  std::optional<RelaySender> second(tx);
  ASSERT_EQ(second->try_send(SendPulse{}), SendOutcome::Sent);
  // This reservation outlives both senders and alone keeps the channel open.
  auto permit = second->reserve();
  second.reset();
  { auto gone = std::move(tx); }
  EXPECT_TRUE(rx.try_recv().message.has_value());
  EXPECT_FALSE(rx.try_recv().closed);  // a reservation can still send
  permit->send(Stop{});
  permit.reset();
  EXPECT_TRUE(rx.try_recv().message.has_value());
  // Both messages are taken and the senders and the permit are gone; only now does the receiver
  // see `closed`.
  auto last = rx.try_recv();
  EXPECT_FALSE(last.message.has_value());
  EXPECT_TRUE(last.closed);
}

TEST(RelayChannel, SendsFailAtOnceWhenTheReceiverHasEnded) {
  auto channel = RelayChannel::make(4);
  RelaySender tx = channel.first;
  // Reserved while the receiver still exists, to show that a place already granted does not keep
  // the channel open.
  auto permit = tx.reserve();
  { auto ended = std::move(channel.second); }
  EXPECT_EQ(tx.try_send(SendPulse{}), SendOutcome::Closed);
  SendOutcome why = SendOutcome::Sent;
  EXPECT_FALSE(tx.reserve(&why).has_value());
  EXPECT_EQ(why, SendOutcome::Closed);
  permit->send(SendPulse{});  // dropped quietly
}

TEST(RelayChannel, ConcurrentSendersNeverExceedTheRoom) {
  auto [tx, rx] = RelayChannel::make(32);
  std::atomic<int> sent{0};
  std::vector<std::thread> senders;
  // Each thread owns a copy of the sender, made before the thread starts, so the threads share
  // only the channel and the atomic counter.
  for (int t = 0; t < 4; ++t)
    senders.emplace_back([&, mine = RelaySender(tx)]() mutable {
      for (int i = 0; i < 100; ++i)
        if (mine.try_send(SendPulse{}) == SendOutcome::Sent) ++sent;
    });
  // Nothing is received until all threads have ended, so no place is freed meanwhile: of 400
  // attempts exactly 32 can succeed.
  for (auto& s : senders) s.join();
  EXPECT_EQ(sent.load(), 32);
  int received = 0;
  while (rx.try_recv().message) ++received;
  // Matches the count of successful sends, so no message was lost or queued twice.
  EXPECT_EQ(received, 32);
}

}  // namespace
}  // namespace corvane::pulse

namespace corvane::pulse {
namespace {

TEST(PulseStateSetUp, OpensAccountStoresUnderTheDataFolder) {
  protection::ProtectionKey key;
  key.fill(4);
  // The process id keeps test processes that run at the same time out of each other's folder.
  auto dir = std::filesystem::temp_directory_path() / ("pulse-state-" + std::to_string(::getpid()));
  State state({}, dir, std::make_shared<protection::KeyedProtector>([key]() -> Result<protection::ProtectionKey> {
                return key;
              }));
  auto store = open_pulse_memories(state, json{{"subject", "abc"}});
  ASSERT_TRUE(store.ok()) << store.error();
  EXPECT_EQ(store->file.parent_path(), dir / "pulse-memories");
  // This state was given no data folder, so opening a store must fail with a text instead of
  // picking a place of its own.
  State unfound;
  EXPECT_EQ(open_pulse_memories(unfound, json{{"subject", "abc"}}).error(), "Pulse storage unavailable");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace corvane::pulse
