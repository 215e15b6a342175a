// Saving a full memory store (200 memories, 1,000 blocked members), which the
// relay does while it holds the Pulse lock, beside write_file_atomic of as
// many bytes: the difference is the envelope's text, the seal and the save lock.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "core/files.hpp"
#include "system/protection/keyed_protector.hpp"
#include "pulse/memory_store.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

struct Folder {
  Folder() {
    std::string t = (fs::temp_directory_path() / "corvane-bench-XXXXXX").string();
    path = ::mkdtemp(t.data());
  }
  ~Folder() { fs::remove_all(path); }
  fs::path path;
};

pulse::Data full_data() {
  pulse::Data d;
  for (int i = 0; i < 200; ++i) {
    char id[33];
    std::snprintf(id, sizeof id, "%032x", i);
    d.memories.push_back(pulse::Memory{id, 1'718'000'000u + static_cast<unsigned>(i), i % 2 == 0, "DE",
                                       pulse::Mood::Good, pulse::Reaction::Hug});
  }
  for (int i = 0; i < 1000; ++i) {
    char subject[65];
    std::snprintf(subject, sizeof subject, "%064x", i * 7919);
    d.blocked.insert(subject);
  }
  d.preferences = pulse::default_preferences();
  return d;
}

std::shared_ptr<protection::DataProtector> fixed_key() {
  protection::ProtectionKey key;
  key.fill(5);
  auto p = std::make_shared<protection::KeyedProtector>([key]() -> Result<protection::ProtectionKey> { return key; });
  (void)p->prepare();
  return p;
}

void BM_SaveFullStore(benchmark::State& state) {
  Folder folder;
  auto store = pulse::load_pulse_memories(folder.path, std::string(64, 'a'), fixed_key());
  const pulse::Data data = full_data();
  for (auto _ : state) {
    if (!pulse::save_pulse_memories(*store, data)) state.SkipWithError("save failed");
  }
  state.counters["bytes"] = static_cast<double>(fs::file_size(store->file));
}

void BM_ReferenceWriteAtomic(benchmark::State& state) {
  Folder folder;
  auto store = pulse::load_pulse_memories(folder.path, std::string(64, 'a'), fixed_key());
  (void)pulse::save_pulse_memories(*store, full_data());
  const std::string bytes(fs::file_size(store->file), 'x');
  const fs::path target = folder.path / "reference.bin";
  for (auto _ : state) {
    if (!write_file_atomic(target, bytes)) state.SkipWithError("write failed");
  }
  state.counters["bytes"] = static_cast<double>(bytes.size());
}

}  // namespace

BENCHMARK(BM_SaveFullStore)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_ReferenceWriteAtomic)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime();
BENCHMARK_MAIN();
