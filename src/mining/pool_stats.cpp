/*
 * Fetches the HeroMiners figures of the verified wallet and reshapes them into one flat object.
 * hero_stats checks the caller, reads the wallet under the session lock, runs the fetch on a
 * worker with that lock released, and reads the wallet again before handing the result out. The
 * fetch first confirms the pool's currency and only then asks for the address.
 */
#include "mining/pool_stats.hpp"

#include <future>
#include <memory>

#include "mining/commands.hpp"
#include "mining/payout_address.hpp"
#include "net/json_capped.hpp"

namespace corvane::mining {

namespace {
// A missing key and a parent that is no object both give null, so look-ups can be chained: without
// "config", coin is null too and the currency test fails.
json copied(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? json(nullptr) : *it;
}
}  // namespace

Result<std::string> require_verified_wallet(State& mining, const Clock& clock) {
  auto s = mining.session.lock();
  if (s.poisoned()) return fail("State unavailable");
  if (s->pool != Pool::HeroMiners) return fail("Wallet unavailable");
  // The comparison is strict: at the exact instant of expiry the wallet is already refused, as in
  // poll_mining_session.
  if (!s->identity_expires_at || !(*s->identity_expires_at > clock.now_steady())) return fail("Wallet unavailable");
  // fetch_pool_stats appends the wallet to its URL unescaped; the address check limits it to "0x"
  // and hex digits.
  if (!s->identity || s->identity->method != "passkey" || !is_payout_address(s->identity->wallet))
    return fail("Verified wallet required");
  return s->identity->wallet;
}

Result<json> fetch_pool_stats(const Settings& settings, const std::string& wallet) {
  auto client = mining_http_client(settings.http, settings.mining);
  if (!client) return fail(client.error());
  const std::string& base = settings.mining.herominers_api;
  auto pool = net::get_json_capped(*client, base + "/api/stats");
  if (!pool) return fail("Pool data unavailable");
  const json config = copied(*pool, "config");
  const json coin = copied(config, "coin");
  const json units = copied(config, "coinUnits");
  // Balances are passed on unscaled, so another coin or unit count is refused. The integer test
  // comes first because a float such as 1e18 could compare equal.
  if (!coin.is_string() || coin.get<std::string>() != "quai" || !units.is_number_integer() ||
      units != json(1'000'000'000'000'000'000ULL))
    return fail("Unknown pool currency");
  auto reply = net::get_json_capped(*client, base + "/api/stats_address?address=" + wallet);
  if (!reply) return fail("Wallet statistics unavailable");
  bool known = false;
  json stats = json::object();
  // An address the pool does not know answers "Not found"; that is a success with known false and
  // null figures. Other replies without a stats object are failures.
  if (reply->is_object() && reply->contains("stats") && (*reply)["stats"].is_object()) {
    known = true;
    stats = (*reply)["stats"];
  } else if (!(reply->is_object() && copied(*reply, "error") == json("Not found"))) {
    return fail("Invalid pool statistics");
  }
  json payments = nullptr;
  const json listed = copied(*reply, "payments");
  if (listed.is_array()) {
    payments = json::array();
    // Keeps the first 20 entries in the pool's order. A list that is missing stays null, which
    // differs from an empty one.
    for (std::size_t i = 0; i < listed.size() && i < kPoolPaymentsShown; ++i) payments.push_back(listed[i]);
  }
  return json{{"wallet", wallet},
              {"known", known},
              {"balance", copied(stats, "balance")},
              {"paid", copied(stats, "paid")},
              {"immature", copied(stats, "unconfirmedBalance")},
              {"rate", copied(stats, "hashrate")},
              {"accepted", copied(stats, "shares_good")},
              {"rejected", copied(stats, "shares_invalid")},
              {"minimum", copied(config, "minPaymentThreshold")},
              {"payments", std::move(payments)}};
}

Result<json> hero_stats(State& mining, const Clock& clock, const CallerCheck& check, const BlockingRunner& run_blocking,
                        const PoolStatsFetch& fetch) {
  if (auto ok = check(); !ok) return fail(ok.error());
  auto wallet = require_verified_wallet(mining, clock);
  if (!wallet) return fail(wallet.error());

  // The task holds its own copies of the fetch and the wallet, so it does not lean on this call's
  // references.
  auto stats = run_and_wait<json>(
      run_blocking, [fetch, w = *wallet] { return fetch(w); }, "Pool data unavailable");
  if (!stats) return stats;

  auto after = require_verified_wallet(mining, clock);
  if (!after) return fail(after.error());
  // The session was unlocked during the fetch. Without this comparison, one wallet's figures could
  // be returned after another had been verified.
  if (*after != *wallet) return fail("Wallet changed");
  return stats;
}

}  // namespace corvane::mining
