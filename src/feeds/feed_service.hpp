#pragma once
// Start-up of the feed engine: the cache read into a fresh feeds::State, and
// the thread "solar-public-feeds" around the feed engine's cycle.
#include <filesystem>
#include <functional>
#include <memory>

#include "core/clock.hpp"
#include "core/settings.hpp"
#include "core/threads.hpp"
#include "feeds/feed_engine.hpp"
#include "feeds/state.hpp"
#include "pulse_gate/feed_session.hpp"
#include "pulse_gate/session_gate.hpp"

namespace corvane::feeds {

// A 64-bit generator seeded from the operating system's random source.
std::function<std::uint64_t()> seeded_random64();

// Reads "solar-cache-v2.json" (entries due within 30 s) into a new state.
SharedState load_solar_state(const std::filesystem::path& cache_file, std::uint64_t now);

struct FeedServiceParts {
  Settings settings;
  SharedState solar;
  std::shared_ptr<pulse_gate::FeedSession> session;
  std::shared_ptr<pulse_gate::SessionGate> gate;
  std::shared_ptr<Clock> clock;
  // Builds the HTTP client; empty: the feeds' client from the settings.
  std::function<Fetcher()> make_fetch;
  Normalizer normalize;  // empty: normalize_feed
  Evaluator evaluate;  // may be empty
  std::filesystem::path cache_file;
};

// The feed thread's cycle, its engine and HTTP client built on the thread
// itself: a client that cannot be built ends the thread before any fetch.
CycleBuilder feed_engine_builder(FeedServiceParts parts);

}  // namespace corvane::feeds
