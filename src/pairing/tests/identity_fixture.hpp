#pragma once
// A desktop with a stored verification key, a mining session and a manual
// clock, plus a valid identity for the current challenge.
#include <gtest/gtest.h>

#include <memory>

#include "mining/testing/fake_child.hpp"
#include "mining/testing/temp_dir.hpp"
#include "pairing/identity_commands.hpp"
#include "identity/testing/test_signer.hpp"
#include "core/testing/manual_clock.hpp"

namespace corvane::pairing::testing {

using identity::testing::b64url;
using identity::testing::Signer;

inline const std::string kWallet = "0x0071c7656ec7ab88b098defb751b7401b5f6d897";
inline const std::string kAccount = "123e4567-e89b-12d3-a456-426614174000";

class IdentityFixture : public ::testing::Test {
 protected:
  ManualClock clock{1'700'000'000};
  mining::testing::TempDir dir;
  State issuer;
  mining::State mining{dir.path(), mining::new_mining_session(clock.now_steady())};
  int pulse_cleared = 0;
  IdentityContext ctx{issuer, mining, clock, "https://corvane.test", [this] { ++pulse_cleared; }};
  Signer signer;
  mining::CallerCheck main_view = [] { return Status{}; };
  std::shared_ptr<mining::testing::ChildScript> child = std::make_shared<mining::testing::ChildScript>();

  void SetUp() override {
    *issuer.key.lock() = signer.key_hex();
    mining.session.lock()->events_folder = dir.path();
  }

  std::string challenge() {
    auto c = identity_challenge(ctx, main_view);
    EXPECT_TRUE(c) << (c ? "" : c.error());
    return c ? *c : std::string();
  }

  Identity identity_for(const std::string& challenge) {
    Identity id;
    id.purpose = "quai-coinbase-v1";
    id.challenge = challenge;
    id.account = kAccount;
    id.wallet = kWallet;
    id.method = "passkey";
    id.generation = 3;
    id.chain = 9;
    id.issued = static_cast<std::uint64_t>(clock.now_unix());
    id.expires = id.issued + 15;
    id.origin = "https://corvane.test";
    id.policy = "corvane-mining-v2";
    return id;
  }

  // Challenge, then an accepted identity.
  Identity verify() {
    auto id = identity_for(challenge());
    auto r = submit_identity(ctx, main_view, signer.ticket(id));
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return id;
  }

  // Puts a running miner with a binding for id into the session.
  void run_miner_for(const Identity& id) {
    auto s = mining.session.lock();
    s->child = std::make_unique<mining::testing::FakeChild>(child);
    s->binding = mining::MiningBinding{id.method, id.account, id.wallet, id.purpose};
  }
};

}  // namespace corvane::pairing::testing
