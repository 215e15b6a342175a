/*
 * Converts a pool to its name and back, and builds its stratum URL from the configured host and a
 * fixed scheme and port.
 */
#include "mining/pool.hpp"

namespace corvane::mining {

std::string_view pool_name(Pool pool) { return pool == Pool::HeroMiners ? "HeroMiners" : "StratumX"; }

// The match is exact, so "herominers" gives nothing.
std::optional<Pool> pool_from_name(std::string_view name) {
  if (name == "HeroMiners") return Pool::HeroMiners;
  if (name == "StratumX") return Pool::StratumX;
  return std::nullopt;
}

std::string pool_url(Pool pool, const MiningSettings& settings) {
  if (pool == Pool::HeroMiners) return "stratum+ssl://" + settings.herominers_host + ":1185";
  return "stratum+tcp://" + settings.stratumx_host + ":3335";
}

}  // namespace corvane::mining
