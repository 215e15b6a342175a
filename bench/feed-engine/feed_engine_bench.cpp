// A realistic full feed map: every feed present, aurora with its full history
// of grids (most of the bytes), series at their row caps.
#include <benchmark/benchmark.h>

#include <random>

#include "core/base64.hpp"
#include "core/settings/feeds.hpp"
#include "solar/feed_cache.hpp"
#include "solar/solar_state_command.hpp"

using namespace corvane;
using namespace corvane::solar;

namespace {

json aurora_record(std::mt19937& rng) {
  std::string cells(65'160, '\0');
  for (auto& c : cells) c = static_cast<char>(rng() % 12 == 0 ? rng() % 100 : 0);
  return json{{"t", 1'718'000'000}, {"forecast", 1'718'001'800}, {"encoding", "u8-base64-latlon-360x181"},
              {"width", 360}, {"height", 181}, {"grid", base64::encode(cells)}, {"max", 99}, {"coverage", 0.08}};
}

json series(std::size_t rows, std::mt19937& rng) {
  json out = json::array();
  for (std::size_t i = 0; i < rows; ++i)
    out.push_back(json{{"t", 1'718'000'000 + 60 * i}, {"bt", (rng() % 1000) / 100.0}, {"bz", (rng() % 2000) / 100.0 - 10},
                       {"density", (rng() % 500) / 10.0}, {"speed", 300 + rng() % 400}});
  return out;
}

FeedMap full_map(std::size_t aurora_samples) {
  std::mt19937 rng(7);
  FeedMap m;
  for (const auto& row : FeedSettings{}.table()) {
    Feed f;
    f.fetched = f.checked = 1'718'000'000;
    f.next = 1'718'000'300;
    f.etag = "\"abcdef\"";
    f.bytes = 100'000;
    f.data = json::array();
    m[row.key] = f;
  }
  for (const char* k : {"mag", "wind", "kp", "xray"}) m[k].data = series(1'501, rng);
  m["aurora"].data = aurora_record(rng);
  for (std::size_t i = 0; i < aurora_samples; ++i)
    m["aurora"].history.push_back(json{{"at", 1'717'910'000 + 900 * i}, {"data", aurora_record(rng)}});
  for (std::size_t i = 0; i < 301; ++i)
    m["scales"].history.push_back(json{{"at", 1'717'910'000 + 300 * i}, {"data", json{{"g", 1}, {"r", 0}, {"s", 0}}}});
  return m;
}

const FeedMap& full() {
  static const FeedMap m = full_map(102);
  return m;
}

void BM_SaveSerialise(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = serialize_feed_map(full());
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_ReferenceDump(benchmark::State& state) {
  json whole = json::object();
  for (const auto& [k, f] : full()) whole[k] = feed_to_json(f);
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = whole.dump();
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_Snapshot(benchmark::State& state) {
  State s;
  s.feeds = full();
  for (auto _ : state) {
    json reply = solar_snapshot(s, 1'718'000'000);
    benchmark::DoNotOptimize(reply);
  }
}

std::string sixteen_megabytes() {
  // Enough aurora history for a text just under the file limit.
  const std::size_t base = serialize_feed_map(full_map(102)).size();
  const std::size_t per_sample = (serialize_feed_map(full_map(110)).size() - base) / 8;
  std::size_t samples = 102 + (kCacheLimit - base) / per_sample;
  std::string text = serialize_feed_map(full_map(samples));
  while (text.size() > kCacheLimit) text = serialize_feed_map(full_map(--samples));
  return text;
}

void BM_LoadFullCache(benchmark::State& state) {
  static const std::string text = sixteen_megabytes();
  for (auto _ : state) {
    auto m = parse_feed_cache(text);
    benchmark::DoNotOptimize(m);
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}

void BM_ReferenceDomParse(benchmark::State& state) {
  static const std::string text = sixteen_megabytes();
  for (auto _ : state) {
    json doc = json::parse(text);
    benchmark::DoNotOptimize(doc);
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}

}  // namespace

BENCHMARK(BM_SaveSerialise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceDump)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Snapshot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFullCache)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceDomParse)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
