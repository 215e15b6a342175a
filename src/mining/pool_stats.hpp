#pragma once
// hero_stats: the HeroMiners figures of the verified payout wallet, fetched
// on a blocking worker, refused when the wallet changed meanwhile.
#include <functional>
#include <string>

#include "core/clock.hpp"
#include "core/result.hpp"
#include "core/settings.hpp"
#include "core/strict_json.hpp"
#include "mining/blocking.hpp"
#include "mining/caller_check.hpp"
#include "mining/session.hpp"

namespace corvane::mining {

inline constexpr std::size_t kPoolPaymentsShown = 20;

// The verified wallet while HeroMiners is chosen and a passkey identity holds,
// or "State unavailable", "Wallet unavailable", "Verified wallet required".
Result<std::string> require_verified_wallet(State& mining, const Clock& clock);

// The two requests and the PoolStats object, or the failure's sentence.
Result<json> fetch_pool_stats(const Settings& settings, const std::string& wallet);

// The fetch runs on the blocking pool and is waited for; a fetch that throws
// or is dropped fails like any other.
using PoolStatsFetch = std::function<Result<json>(const std::string& wallet)>;

Result<json> hero_stats(State& mining, const Clock& clock, const CallerCheck& check, const BlockingRunner& run_blocking,
                        const PoolStatsFetch& fetch);

}  // namespace corvane::mining
