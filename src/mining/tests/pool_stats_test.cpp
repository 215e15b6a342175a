// hero_stats over a loopback pool API, with the blocking step as a seam.
#include "mining/pool_stats.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "core/testing/manual_clock.hpp"
#include "net/testing/scripted_http_server.hpp"

namespace corvane::mining {
namespace {

using namespace std::chrono_literals;
using net::testing_http::ScriptedReply;

const std::string kWallet = "0x0071c7656ec7ab88b098defb751b7401b5f6d897";
// Differs from kWallet only in its last digit, so the two are told apart only when the whole
// address is compared.
const std::string kOther = "0x0071c7656ec7ab88b098defb751b7401b5f6d898";
// The threshold is a string here and comes back unchanged as "minimum". The pool reply also has to
// carry the coin and its units in this form before any wallet figures are answered.
const char* kPool = R"({"config":{"coin":"quai","coinUnits":1000000000000000000,"minPaymentThreshold":"500"}})";

// SetUp leaves a session and server with which call() succeeds, and each test then breaks one
// thing. allow and on_thread are read at call time, so a test can replace them between calls.
class PoolStatsTest : public ::testing::Test {
 protected:
  net::testing_http::ScriptedHttpServer server;
  ManualClock clock{1'700'000'000};
  State mining{"/nonexistent", new_mining_session(clock.now_steady())};
  Settings settings;
  CallerCheck allow = [] { return Status{}; };
  // Joining makes the runner return only after the work is done, while the work still runs on a
  // thread other than the caller's.
  BlockingRunner on_thread = [](std::function<void()> work) { std::thread(std::move(work)).join(); };

  void SetUp() override {
    settings.mining.herominers_api = server.url("");
    verify(kWallet);
    server.on("/api/stats", ScriptedReply::json(kPool));
    server.on("/api/stats_address", ScriptedReply::json(R"({"stats":{"balance":"12","paid":34,"hashrate":5}})"));
  }
  // Replaces the whole identity and gives it a new 15 s deadline. It takes the session lock
  // itself, so the caller must not be holding it.
  void verify(const std::string& wallet, const std::string& method = "passkey") {
    auto s = mining.session.lock();
    s->identity = Identity{};
    s->identity->wallet = wallet;
    s->identity->method = method;
    s->identity_expires_at = clock.now_steady() + 15s;
  }
  Result<json> call(const PoolStatsFetch& fetch) { return hero_stats(mining, clock, allow, on_thread, fetch); }
  Result<json> call() {
    return call([this](const std::string& w) { return fetch_pool_stats(settings, w); });
  }
};

// Figures missing from the reply become null rather than zero, hashrate is answered as rate, and a
// balance given as text stays text. The pool is asked before the wallet.
TEST_F(PoolStatsTest, AnswersTheWalletsFigures) {
  auto stats = call();
  ASSERT_TRUE(stats) << stats.error();
  EXPECT_EQ(*stats, json::parse(R"({"wallet":"0x0071c7656ec7ab88b098defb751b7401b5f6d897","known":true,
    "balance":"12","paid":34,"immature":null,"rate":5,"accepted":null,"rejected":null,"minimum":"500","payments":null})"));
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/api/stats");
  EXPECT_EQ(requests[1].target, "/api/stats_address?address=" + kWallet);
}

TEST_F(PoolStatsTest, WalletChecks) {
  mining.session.lock()->pool = Pool::StratumX;
  EXPECT_EQ(call().error(), "Wallet unavailable");
  mining.session.lock()->pool = Pool::HeroMiners;
  EXPECT_TRUE(call());
  // A deadline equal to the current instant already counts as passed.
  mining.session.lock()->identity_expires_at = clock.now_steady();
  EXPECT_EQ(call().error(), "Wallet unavailable");
  verify(kWallet, "wallet");
  EXPECT_EQ(call().error(), "Verified wallet required");
  verify("0xabc");
  EXPECT_EQ(call().error(), "Verified wallet required");
  mining.session.lock()->identity.reset();
  EXPECT_EQ(call().error(), "Verified wallet required");
  // The identity is still missing here, so this answer shows that the caller's refusal comes
  // before the wallet checks.
  allow = [] { return Status(fail("Not allowed")); };
  EXPECT_EQ(call().error(), "Not allowed");
  EXPECT_EQ(server.requests().size(), 2u);  // only the one call that answered
}

// Each row spoils one of the two replies. The first row holds the right number written as a float,
// which is refused just like the same digits given as text.
TEST_F(PoolStatsTest, PoolReplies) {
  struct Case {
    const char* what;
    ScriptedReply pool;
    ScriptedReply wallet;
    std::string outcome;  // a sentence, or "" for an answer
  };
  auto j = [](const char* body, int status = 200) { return ScriptedReply::json(body, status); };
  const char* known = R"({"stats":{}})";
  const std::vector<Case> cases = {
      {"1e18", j(R"({"config":{"coin":"quai","coinUnits":1e18}})"), j(known), "Unknown pool currency"},
      {"QUAI", j(R"({"config":{"coin":"QUAI","coinUnits":1000000000000000000}})"), j(known), "Unknown pool currency"},
      {"units text", j(R"({"config":{"coin":"quai","coinUnits":"1000000000000000000"}})"), j(known), "Unknown pool currency"},
      {"no config", j("{}"), j(known), "Unknown pool currency"},
      {"404 with JSON", j(kPool, 404), j(known), "Pool data unavailable"},
      {"pool not JSON", ScriptedReply::text("nope"), j(known), "Pool data unavailable"},
      {"wallet 500", j(kPool), j(known, 500), "Wallet statistics unavailable"},
      {"an array", j(kPool), j("[]"), "Invalid pool statistics"},
      {"other error", j(kPool), j(R"({"error":"Busy"})"), "Invalid pool statistics"},
      {"stats not an object", j(kPool), j(R"({"stats":1})"), "Invalid pool statistics"},
      {"not found", j(kPool), j(R"({"error":"Not found"})"), ""},
  };
  for (const auto& c : cases) {
    // Both replies are set again for each row, so nothing carries over from the row before.
    server.on("/api/stats", c.pool);
    server.on("/api/stats_address", c.wallet);
    auto r = call();
    // error() is read only on a failure. A row that wrongly succeeds shows up as "answer" in the
    // message.
    if (c.outcome.empty()) EXPECT_TRUE(r) << c.what;
    else EXPECT_EQ(r ? std::string("answer") : r.error(), c.outcome) << c.what;
  }
  // Uses the replies left by the last row, so "not found" must stay last: a wallet unknown to the
  // pool is an answer with known false, not an error.
  auto r = call();
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["known"], false);
  EXPECT_EQ((*r)["minimum"], "500");
  for (const char* key : {"balance", "paid", "immature", "rate", "accepted", "rejected", "payments"})
    EXPECT_TRUE((*r)[key].is_null()) << key;
}

// With 25 payments the last one kept has n = 19, so the first twenty stay in order; with 3 the
// last is n = 2 and nothing is cut. The "Not found" reply still delivers its payments.
TEST_F(PoolStatsTest, PaymentsAreCutAtTwenty) {
  for (int n : {25, 3}) {
    json payments = json::array();
    for (int i = 0; i < n; ++i) payments.push_back(json{{"n", i}});
    server.on("/api/stats_address", ScriptedReply::json(json{{"error", "Not found"}, {"payments", payments}}.dump()));
    auto r = call();
    ASSERT_TRUE(r);
    ASSERT_EQ((*r)["payments"].size(), static_cast<std::size_t>(std::min(n, 20)));
    EXPECT_EQ((*r)["payments"].back()["n"], std::min(n, 20) - 1);
  }
}

// The change is made inside the blocking step, after the replies have arrived, so only a second
// check of the session can notice it. verify() locks the session from the runner's thread, so
// hero_stats must not hold that lock while it waits, or both would block.
TEST_F(PoolStatsTest, WalletChangedOrExpiredDuringTheFetch) {
  auto fetched = [this](std::function<void()> meanwhile) {
    return call([this, meanwhile](const std::string& w) {
      auto r = fetch_pool_stats(settings, w);
      meanwhile();
      return r;
    });
  };
  EXPECT_EQ(fetched([this] { verify(kOther); }).error(), "Wallet changed");
  verify(kWallet);
  // 16 s outlasts the 15 s deadline set by verify() just before.
  EXPECT_EQ(fetched([this] { clock.advance(16s); }).error(), "Wallet unavailable");
}

TEST_F(PoolStatsTest, AFailedBlockingStepIsPoolDataUnavailable) {
  // An exception that escaped from a std::thread would end the process, so it has to be caught
  // within the work handed to the runner.
  EXPECT_EQ(call([](const std::string&) -> Result<json> { throw std::runtime_error("boom"); }).error(),
            "Pool data unavailable");
  // The work never runs and leaves no result, yet the call must still return an answer.
  on_thread = [](std::function<void()>) {};  // dropped unrun
  EXPECT_EQ(call().error(), "Pool data unavailable");
}

}  // namespace
}  // namespace corvane::mining
