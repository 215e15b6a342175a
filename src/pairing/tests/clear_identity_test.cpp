#include <gtest/gtest.h>

#include "identity_fixture.hpp"

namespace corvane::pairing {
namespace {

using testing::IdentityFixture;

class ClearIdentityTest : public IdentityFixture {};

TEST_F(ClearIdentityTest, ReasonTable) {
  const std::string fallback =
      "Wallet verification failed. Open Corvane, check your login and return to Mining to retry.";
  const std::vector<std::pair<std::optional<std::string>, std::string>> table = {
      {"TimeoutError", "The wallet verification request did not finish. Retrying."},
      {"Failed to fetch", "The wallet verification request did not finish. Retrying."},
      {"signal timed out", "The wallet verification request did not finish. Retrying."},
      {"SESSION_CHANGED", "Session changed. Checking the current wallet."},
      {"LOGIN_REQUIRED", "Open Corvane and sign in with your Passkey, then return to Mining."},
      {"ACTIVE_V3_REQUIRED", "This account has no verified active v3 wallet. Open Wallet to check its activation."},
      {"CONFIRMED_ACTIVATION_REQUIRED",
       "This account has no verified active v3 wallet. Open Wallet to check its activation."},
      {"DEPLOYED_WALLET_REQUIRED",
       "This account has no verified active v3 wallet. Open Wallet to check its activation."},
      {"CYPRUS1_QUAI_ADDRESS_REQUIRED",
       "This account has no verified active v3 wallet. Open Wallet to check its activation."},
      {"CONNECTED_WALLET_MISMATCH", "Select the wallet you used to sign in, or link it from its browser."},
      {"Open the authenticated wallet to connect",
       "Select the wallet you used to sign in, or link it from its browser."},
      {"DESKTOP_MINING_NOT_ENABLED", "Waiting for the desktop identity service. Check your internet connection."},
      {"Desktop identity service not configured",
       "Waiting for the desktop identity service. Check your internet connection."},
      {"Identity expired or does not match this desktop session",
       "Verification expired. Check your system clock; the wallet will be checked again."},
      {"login_required", fallback},
      {"", fallback},
      {std::nullopt, fallback},
  };
  for (const auto& [reason, sentence] : table) {
    auto id = verify();
    run_miner_for(id);
    const auto token = mining.session.lock()->session_token;
    ASSERT_TRUE(clear_identity(ctx, main_view, std::nullopt, reason));
    auto s = mining.session.lock();
    EXPECT_EQ(s->status, sentence) << reason.value_or("(none)");
    EXPECT_FALSE(s->identity);
    EXPECT_FALSE(s->binding);
    EXPECT_FALSE(s->child);
    EXPECT_NE(s->session_token, token);
  }
  EXPECT_EQ(pulse_cleared, 0);
}

TEST_F(ClearIdentityTest, ServerFailurePausesAndKeepsTheBinding) {
  auto id = verify();
  run_miner_for(id);
  const auto token = mining.session.lock()->session_token;
  ASSERT_TRUE(clear_identity(ctx, main_view, false, std::string("MINING_SERVER_FAILURE")));
  auto s = mining.session.lock();
  EXPECT_EQ(s->status, "Server could not verify the wallet (HTTP 5xx). Waiting for verification.");
  EXPECT_TRUE(s->binding);
  EXPECT_FALSE(s->identity);
  EXPECT_FALSE(s->child);
  EXPECT_EQ(s->session_token, token);
  EXPECT_EQ(s->resume_after, clock.now_steady() + std::chrono::seconds(10));
}

TEST_F(ClearIdentityTest, SessionEventEndsThePulseSessionAndResets) {
  auto id = verify();
  run_miner_for(id);
  ASSERT_TRUE(clear_identity(ctx, main_view, true, std::string("MINING_SERVER_FAILURE")));
  EXPECT_EQ(pulse_cleared, 1);
  auto s = mining.session.lock();
  EXPECT_FALSE(s->binding);
  EXPECT_EQ(s->status, "Wallet verification failed. Open Corvane, check your login and return to Mining to retry.");
}

TEST_F(ClearIdentityTest, RefusalsChangeNothing) {
  verify();
  mining::CallerCheck elsewhere = [] { return Status{fail("Cannot verify window")}; };
  EXPECT_EQ(clear_identity(ctx, elsewhere, true, std::nullopt).error(), "Cannot verify window");
  EXPECT_EQ(pulse_cleared, 0);
  EXPECT_TRUE(mining.session.lock()->identity);

  mining.session.lock().poison();
  EXPECT_EQ(clear_identity(ctx, main_view, true, std::nullopt).error(), "State unavailable");
  EXPECT_EQ(pulse_cleared, 1) << "the Pulse session is ended before the mining lock";
}

}  // namespace
}  // namespace corvane::pairing
