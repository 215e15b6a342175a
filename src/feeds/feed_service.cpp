/*
 * Prepares the feed engine for its thread: it loads the cached state and returns a builder that
 * assembles the engine only when called. Parts left empty by the caller get the default HTTP
 * fetcher and normaliser. The engine gets plain pointers to the clock and the gate, so the cycle
 * owns the parts together with the engine.
 */
#include "feeds/feed_service.hpp"

#include <random>

#include "core/clock.hpp"
#include "core/random_token.hpp"
#include "feeds/feed_cache.hpp"
#include "feeds/feed_fetcher.hpp"
#include "feeds/normalize/feed.hpp"

namespace corvane::feeds {

std::function<std::uint64_t()> seeded_random64() {
  std::uint64_t seed = 0;
  random_bytes(&seed, sizeof seed);
  // Shared ownership lets copies of the returned function advance one sequence instead of each
  // repeating the same numbers.
  auto engine = std::make_shared<std::mt19937_64>(seed);
  return [engine] { return (*engine)(); };
}

SharedState load_solar_state(const std::filesystem::path& cache_file, std::uint64_t now) {
  return make_shared_state(load_feed_cache(cache_file, now, seeded_random64()));
}

CycleBuilder feed_engine_builder(FeedServiceParts parts) {
  // The body moves parts into the cycle at its end, so the builder is good for one call.
  return [parts = std::move(parts)]() mutable -> CycleFunction {
    FeedEngineParts p;
    p.settings = parts.settings.feeds;
    p.clock = parts.clock.get();
    p.solar = parts.solar;
    p.session = parts.session;
    p.gate = parts.gate.get();
    p.fetch = parts.make_fetch ? parts.make_fetch() : make_http_fetcher(parts.settings.http, parts.settings.feeds);
    p.normalize = parts.normalize;
    if (!p.normalize)
      p.normalize = [](const std::string& key, const JsonNode& document, std::uint64_t now) {
        return normalize_feed(key, document, now);
      };
    p.evaluate = parts.evaluate;
    p.cache_file = parts.cache_file;
    p.random64 = seeded_random64();
    // The parts hold the shares of the states and the clock the engine points at.
    auto engine = std::make_shared<FeedEngine>(std::move(p));
    return as_cycle([engine, keep = std::move(parts)] { return engine->cycle(); });
  };
}

}  // namespace corvane::feeds
