#include "solar/feed_service.hpp"

#include <pthread.h>

#include <random>
#include <thread>

#include "core/clock.hpp"
#include "core/random_token.hpp"
#include "solar/feed_cache.hpp"
#include "solar/feed_fetcher.hpp"
#include "solar/normalize/feed.hpp"

namespace corvane::solar {

std::function<std::uint64_t()> seeded_random64() {
  std::uint64_t seed = 0;
  random_bytes(&seed, sizeof seed);
  auto engine = std::make_shared<std::mt19937_64>(seed);
  return [engine] { return (*engine)(); };
}

SharedState load_solar_state(const std::filesystem::path& cache_file, std::uint64_t now) {
  return make_shared_state(load_feed_cache(cache_file, now, seeded_random64()));
}

void start_solar_refresh_task(FeedServiceParts parts) {
  std::thread([parts = std::move(parts)]() mutable {
    pthread_setname_np(pthread_self(), "solar-public-fe");  // the kernel keeps 15 characters
    SystemClock clock;
    FeedEngineParts p;
    p.settings = parts.settings.feeds;
    p.clock = &clock;
    p.solar = parts.solar;
    p.pulse = parts.pulse;
    p.gate = parts.gate.get();
    p.fetch = make_http_fetcher(parts.settings.http, parts.settings.feeds);
    p.normalize = parts.normalize;
    if (!p.normalize)
      p.normalize = [](const std::string& key, const json& document, std::uint64_t now) {
        return normalize_feed(key, document, now);
      };
    p.evaluate = parts.evaluate;
    p.cache_file = parts.cache_file;
    p.random64 = seeded_random64();
    FeedEngine(std::move(p)).run();
  }).detach();
}

}  // namespace corvane::solar
