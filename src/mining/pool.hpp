#pragma once
// The two mining pools and their stratum endpoints.
#include <optional>
#include <string>
#include <string_view>

#include "core/settings/mining.hpp"

namespace corvane::mining {

enum class Pool { HeroMiners, StratumX };

std::string_view pool_name(Pool pool);
std::optional<Pool> pool_from_name(std::string_view name);
// scheme://host:port as handed to the miner and shown on the page.
std::string pool_url(Pool pool, const MiningSettings& settings);

}  // namespace corvane::mining
