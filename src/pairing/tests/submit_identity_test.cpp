#include <gtest/gtest.h>

#include <functional>

#include "identity_fixture.hpp"

namespace corvane::pairing {
namespace {

using namespace std::chrono_literals;
using testing::IdentityFixture;
using testing::kAccount;
using testing::kWallet;

constexpr const char* kMismatch = "Identity expired or does not match this desktop session";
constexpr const char* kFailedReset = "Account verification failed. Mining stopped.";

class SubmitIdentityTest : public IdentityFixture {
 protected:
  // Submits and checks a refusal that resets the session with reset_reason.
  void expect_reset(const Ticket& ticket, const std::string& sentence, const std::string& reset_reason,
                    const std::string& label) {
    std::string token_before = mining.session.lock()->session_token;
    auto r = submit_identity(ctx, main_view, ticket);
    ASSERT_FALSE(r) << label;
    EXPECT_EQ(r.error(), sentence) << label;
    auto s = mining.session.lock();
    EXPECT_EQ(s->status, reset_reason) << label;
    EXPECT_FALSE(s->identity) << label;
    EXPECT_FALSE(s->identity_expires_at) << label;
    EXPECT_FALSE(s->challenge_issued_at) << label;
    EXPECT_FALSE(s->binding) << label;
    EXPECT_NE(s->session_token, token_before) << label;
  }
};

TEST_F(SubmitIdentityTest, AcceptsAValidTicketAndUsesUpTheChallenge) {
  auto token = challenge();
  auto id = identity_for(token);
  ASSERT_TRUE(submit_identity(ctx, main_view, signer.ticket(id)));
  {
    auto s = mining.session.lock();
    ASSERT_TRUE(s->identity);
    EXPECT_EQ(*s->identity, id);
    EXPECT_EQ(s->identity_expires_at, clock.now_steady() + 15s);
    EXPECT_EQ(s->status, "Wallet verified. Check the payout address before starting.");
    EXPECT_NE(s->session_token, token);
    EXPECT_FALSE(s->challenge_issued_at);
  }
  // The same ticket again no longer matches the challenge.
  expect_reset(signer.ticket(id), kMismatch, kFailedReset, "replayed ticket");
}

TEST_F(SubmitIdentityTest, ArrayFormOfTheIdentityIsAccepted) {
  auto id = identity_for(challenge());
  json arr = json::array({id.purpose, id.challenge, id.account, id.wallet, id.method, id.generation, id.chain,
                          id.issued, id.expires, id.origin, id.policy});
  ASSERT_TRUE(submit_identity(ctx, main_view, signer.ticket_for_json(arr.dump())));
  EXPECT_EQ(mining.session.lock()->identity, id);
}

TEST_F(SubmitIdentityTest, RefusalsBeforeTheSessionIsTouched) {
  auto token = challenge();
  auto ticket = signer.ticket(identity_for(token));
  mining::CallerCheck elsewhere = [] { return Status{fail("This window cannot perform that action")}; };
  auto r = submit_identity(ctx, elsewhere, ticket);
  EXPECT_EQ(r.error(), "This window cannot perform that action");

  issuer.key.lock()->reset();
  r = submit_identity(ctx, main_view, ticket);
  EXPECT_EQ(r.error(), "No issuer key");

  State poisoned;
  poisoned.key.lock().poison();
  IdentityContext other{poisoned, mining, clock, ctx.service_origin, {}};
  r = submit_identity(other, main_view, ticket);
  EXPECT_EQ(r.error(), "Unavailable");

  *issuer.key.lock() = signer.key_hex();
  auto s = mining.session.lock();
  EXPECT_EQ(s->session_token, token);
  EXPECT_TRUE(s->challenge_issued_at);
}

TEST_F(SubmitIdentityTest, PoisonedMiningLock) {
  auto ticket = signer.ticket(identity_for(challenge()));
  mining.session.lock().poison();
  EXPECT_EQ(submit_identity(ctx, main_view, ticket).error(), "State unavailable");
}

TEST_F(SubmitIdentityTest, PayloadAndSignatureBounds) {
  // 3,072 bytes of JSON give exactly 4,096 base64 characters.
  auto padded = [&](std::size_t json_size) {
    auto j = identity_to_json(identity_for(challenge()));
    j["pad"] = "";
    auto base = j.dump().size();
    j["pad"] = std::string(json_size - base, 'p');
    return j.dump();
  };
  auto ticket = signer.ticket_for_json(padded(3072));
  ASSERT_EQ(ticket.payload.size(), 4096u);
  ASSERT_TRUE(submit_identity(ctx, main_view, ticket));

  challenge();
  Ticket too_long = signer.ticket_for_payload(std::string(4097, 'A'));
  expect_reset(too_long, "Invalid identity response", kFailedReset, "payload 4097");

  auto sig_long = signer.ticket(identity_for(challenge()));
  sig_long.signature += std::string(129 - sig_long.signature.size(), 'A');
  expect_reset(sig_long, "Invalid identity response", kFailedReset, "signature 129");
}

TEST_F(SubmitIdentityTest, KeyAndSignatureFailures) {
  struct Case {
    std::string label;
    std::string key;  // empty: the signer's
    std::function<void(Ticket&)> change;
    std::string sentence;
  };
  const std::vector<Case> cases = {
      {"odd key", signer.key_hex().substr(1), {}, "Desktop identity verification is not configured"},
      {"non-hex key", "g" + signer.key_hex().substr(1), {}, "Desktop identity verification is not configured"},
      {"short key", signer.key_hex().substr(2), {}, "Invalid identity verification key"},
      {"off-curve key", "02" + std::string(62, '0'), {}, "Invalid identity verification key"},
      {"padded signature", "", [](Ticket& t) { t.signature += "=="; }, "Invalid signature"},
      {"standard alphabet", "",
       [](Ticket& t) {
         t.signature[0] = '+';
       },
       "Invalid signature"},
      {"63-byte signature", "", [](Ticket& t) { t.signature = testing::b64url(std::string(63, 's')); },
       "Invalid signature"},
      {"tampered payload", "",
       [](Ticket& t) {
         t.payload[10] = t.payload[10] == 'A' ? 'B' : 'A';
       },
       "Identity signature rejected"},
      {"other signer", "",
       [](Ticket& t) {
         testing::Signer other;
         t.signature = testing::b64url(other.sign_raw(t.payload));
       },
       "Identity signature rejected"},
  };
  for (const auto& c : cases) {
    *issuer.key.lock() = c.key.empty() ? signer.key_hex() : c.key;
    auto ticket = signer.ticket(identity_for(challenge()));
    if (c.change) c.change(ticket);
    expect_reset(ticket, c.sentence, kFailedReset, c.label);
  }
}

TEST_F(SubmitIdentityTest, UnreadablePayloads) {
  auto id_json = identity_to_json(identity_for(challenge())).dump();
  std::string dup = id_json;
  dup.insert(1, "\"chain\":9,");
  const std::vector<std::pair<std::string, Ticket>> cases = {
      {"duplicate member", signer.ticket_for_json(dup)},
      {"not JSON", signer.ticket_for_json("{\"purpose\":")},
      {"payload with padding", signer.ticket_for_payload(testing::b64url(id_json) + "=")},
      {"ten values", signer.ticket_for_json(R"(["a","b","c","d","e",3,9,1,2,"f"])")},
  };
  for (const auto& [label, ticket] : cases) {
    challenge();
    expect_reset(ticket, "Invalid identity", kFailedReset, label);
  }
}

TEST_F(SubmitIdentityTest, RecordRules) {
  const std::int64_t now = clock.now_unix();
  struct Case {
    std::string label;
    std::function<void(Identity&)> change;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"policy", [](Identity& i) { i.policy = "corvane-mining-v1"; }, false},
      {"origin with port", [](Identity& i) { i.origin = "https://corvane.test:443"; }, false},
      {"origin with slash", [](Identity& i) { i.origin = "https://corvane.test/"; }, false},
      {"origin over http", [](Identity& i) { i.origin = "http://corvane.test"; }, false},
      {"stale challenge", [](Identity& i) { i.challenge[0] = i.challenge[0] == 'a' ? 'b' : 'a'; }, false},
      {"passkey generation 2", [](Identity& i) { i.generation = 2; }, false},
      {"passkey account 35 bytes", [](Identity& i) { i.account.pop_back(); }, false},
      {"unknown method", [](Identity& i) { i.method = "metamask"; }, false},
      {"chain 8", [](Identity& i) { i.chain = 8; }, false},
      {"unknown purpose", [](Identity& i) { i.purpose = "quai-coinbase-v2"; }, false},
      {"session-wallet purpose", [](Identity& i) { i.purpose = "session-wallet-v2"; }, true},
      {"issued now+3", [&](Identity& i) { i.issued = now + 3; i.expires = now + 18; }, true},
      {"issued now+4", [&](Identity& i) { i.issued = now + 4; i.expires = now + 19; }, false},
      {"lease 16", [&](Identity& i) { i.issued = now - 1; i.expires = now + 15; }, false},
      {"expires at issued", [&](Identity& i) { i.expires = i.issued; }, false},
      {"expires now", [&](Identity& i) { i.issued = now - 10; i.expires = now; }, false},
      {"bad wallet", [](Identity& i) { i.wallet[4] = '8'; }, false},
      {"huge times", [](Identity& i) { i.issued = UINT64_MAX - 5; i.expires = UINT64_MAX; }, false},
  };
  for (const auto& c : cases) {
    auto id = identity_for(challenge());
    c.change(id);
    if (c.accepted) {
      auto r = submit_identity(ctx, main_view, signer.ticket(id));
      EXPECT_TRUE(r) << c.label << ": " << (r ? "" : r.error());
    } else {
      expect_reset(signer.ticket(id), kMismatch, kFailedReset, c.label);
    }
  }
}

TEST_F(SubmitIdentityTest, OtherWalletMethodsNeedAPasskey) {
  auto id = identity_for(challenge());
  id.method = "pelagus";
  id.generation = 0;
  id.account = id.wallet;
  expect_reset(signer.ticket(id), "Passkey required", "Desktop requires a Passkey wallet.", "pelagus gen 0");

  id = identity_for(challenge());
  id.method = "zentapay";
  id.generation = 3;
  id.account = id.wallet;
  expect_reset(signer.ticket(id), kMismatch, kFailedReset, "zentapay gen 3");
}

TEST_F(SubmitIdentityTest, ChallengeDrawnTwiceInvalidatesTheFirst) {
  auto first = challenge();
  challenge();
  expect_reset(signer.ticket(identity_for(first)), kMismatch, kFailedReset, "first challenge");
}

TEST_F(SubmitIdentityTest, MissingChallengeInstantRefusesWithoutReset) {
  auto token = challenge();
  mining.session.lock()->challenge_issued_at.reset();
  auto r = submit_identity(ctx, main_view, signer.ticket(identity_for(token)));
  EXPECT_EQ(r.error(), "Missing fresh wallet challenge");
  auto s = mining.session.lock();
  EXPECT_EQ(s->session_token, token);
  EXPECT_FALSE(s->identity);
}

TEST_F(SubmitIdentityTest, DeadlineCountsFromTheChallenge) {
  auto token = challenge();
  clock.advance(10s);
  auto id = identity_for(token);  // issued now, lease 15
  ASSERT_TRUE(submit_identity(ctx, main_view, signer.ticket(id)));
  EXPECT_EQ(mining.session.lock()->identity_expires_at, clock.now_steady() + 5s);

  // The remaining time bounds it too: issued 10 s ago, 5 s left.
  token = challenge();
  id = identity_for(token);
  id.issued -= 10;
  id.expires -= 10;
  ASSERT_TRUE(submit_identity(ctx, main_view, signer.ticket(id)));
  EXPECT_EQ(mining.session.lock()->identity_expires_at, clock.now_steady() + 5s);

  token = challenge();
  clock.advance(15s);
  expect_reset(signer.ticket(identity_for(token)), "Verification expired", "Wallet check expired. Retrying.",
               "challenge older than the lease");
}

TEST_F(SubmitIdentityTest, EndedMinerIsHandledFirst) {
  auto id = verify();
  run_miner_for(id);
  child->ended = true;
  child->exit_code = 1;
  ASSERT_TRUE(submit_identity(ctx, main_view, signer.ticket(identity_for(challenge()))));
  auto s = mining.session.lock();
  EXPECT_FALSE(s->child);
  EXPECT_TRUE(s->binding) << "the pause keeps the approval for the same identity";
  EXPECT_EQ(s->last_stop_reason, "Rigel exited (exit code Some(1)). Waiting to resume.");
  EXPECT_EQ(s->status, "Wallet verified. Check the payout address before starting.");
}

TEST_F(SubmitIdentityTest, PurposeDowngradeStopsTheMiner) {
  auto id = verify();
  run_miner_for(id);
  auto fresh = identity_for(challenge());
  fresh.purpose = "session-wallet-v2";
  ASSERT_TRUE(submit_identity(ctx, main_view, signer.ticket(fresh)));
  auto s = mining.session.lock();
  EXPECT_FALSE(s->child);
  EXPECT_FALSE(s->binding);
  EXPECT_EQ(s->last_stop_reason, "Account changed. Start again explicitly.");
  EXPECT_EQ(s->identity, fresh);
}

TEST_F(SubmitIdentityTest, BindingForOtherPurposeStopsTheMiner) {
  auto id = identity_for(challenge());
  id.purpose = "session-wallet-v2";
  ASSERT_TRUE(submit_identity(ctx, main_view, signer.ticket(id)));
  run_miner_for(id);
  auto fresh = identity_for(challenge());  // quai-coinbase-v1: binding_differs ignores it
  ASSERT_TRUE(submit_identity(ctx, main_view, signer.ticket(fresh)));
  auto s = mining.session.lock();
  EXPECT_FALSE(s->child);
  EXPECT_EQ(s->last_stop_reason, "Wallet changed. Start again explicitly.");
}

TEST_F(SubmitIdentityTest, SameIdentityKeepsTheMinerAndItsStatus) {
  auto id = verify();
  run_miner_for(id);
  mining.session.lock()->status = "Miner launched; waiting for verified statistics.";
  ASSERT_TRUE(submit_identity(ctx, main_view, signer.ticket(identity_for(challenge()))));
  auto s = mining.session.lock();
  EXPECT_TRUE(s->child);
  EXPECT_EQ(s->status, "Miner launched; waiting for verified statistics.");
}

TEST_F(SubmitIdentityTest, FailedStopRefusesAndUsesUpTheChallenge) {
  auto id = verify();
  run_miner_for(id);
  child->stop_failures = {"Waiting for miner termination"};
  auto fresh = identity_for(challenge());
  fresh.account[0] = 'f';
  auto ticket = signer.ticket(fresh);
  auto r = submit_identity(ctx, main_view, ticket);
  EXPECT_EQ(r.error(), "Waiting for miner termination");
  {
    auto s = mining.session.lock();
    EXPECT_EQ(s->identity, id) << "the new identity is not stored";
    EXPECT_TRUE(s->child);
  }
  r = submit_identity(ctx, main_view, ticket);
  EXPECT_EQ(r.error(), "Missing fresh wallet challenge");
  EXPECT_EQ(mining.session.lock()->identity, id);
}

TEST_F(SubmitIdentityTest, WalletsAndAccountsAreComparedByteForByte) {
  Identity a = identity_for("c");
  Identity b = a;
  EXPECT_FALSE(binding_differs(std::nullopt, b));
  EXPECT_FALSE(binding_differs(a, b));
  b.wallet = "0x0071C7656ec7ab88b098defb751b7401b5f6d897";
  EXPECT_TRUE(binding_differs(a, b));
  EXPECT_FALSE(identity_fields_differ(std::nullopt, b));
  EXPECT_TRUE(identity_fields_differ(mining::MiningBinding{a.method, a.account, a.wallet, a.purpose}, b));
  EXPECT_FALSE(identity_fields_differ(mining::MiningBinding{b.method, b.account, b.wallet, b.purpose}, b));
  EXPECT_EQ(kAccount.size(), 36u);
  EXPECT_EQ(kWallet.size(), 42u);
}

TEST_F(SubmitIdentityTest, ChallengeNeedsAKey) {
  issuer.key.lock()->reset();
  auto c = identity_challenge(ctx, main_view);
  EXPECT_EQ(c.error(), "Desktop identity service not configured");
  mining.session.lock().poison();
  *issuer.key.lock() = signer.key_hex();
  EXPECT_EQ(identity_challenge(ctx, main_view).error(), "State unavailable");
}

TEST(ServiceOriginTest, HostWithoutPortOrPath) {
  EXPECT_EQ(service_origin_of("https://corvane.app"), "https://corvane.app");
  EXPECT_EQ(service_origin_of("https://corvane.app:8443/x/"), "https://corvane.app");
  EXPECT_EQ(service_origin_of("not a url"), "");
}

}  // namespace
}  // namespace corvane::pairing
