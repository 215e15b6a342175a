// A small program over the real user protector, so that each key path runs in
// a process of its own with its own bus and folders:
//   memory_probe DATA_FOLDER STORE_ID open|block [SUBJECT]
// prints "opened N" (N blocked members) or the failure sentence.
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/settings/pulse.hpp"
#include "system/protection/user_protector.hpp"
#include "pulse/memory_store.hpp"

int main(int argc, char** argv) {
  using namespace corvane;
  if (argc < 4) {
    std::fprintf(stderr, "usage: memory_probe DATA_FOLDER STORE_ID open|block [SUBJECT]\n");
    return 2;
  }
  const std::filesystem::path folder = std::filesystem::path(argv[1]) / pulse::kMemoryFolder;
  auto protector = protection::make_user_protector("com.corvane.desktop.prototype", "pulse-memories",
                                                 PulseSettings{}.secret_service_bound,
                                                 [folder] { return pulse::memory_stores_exist(folder); });
  auto store = pulse::load_pulse_memories(folder, argv[2], protector);
  if (!store) {
    std::printf("%s\n", store.error().c_str());
    return 0;
  }
  if (std::string(argv[3]) == "block" && argc > 4) {
    if (auto s = pulse::block_pulse_peer(*store, argv[4]); !s) {
      std::printf("%s\n", s.error().c_str());
      return 0;
    }
  }
  std::printf("opened %zu\n", store->data.blocked.size());
  return 0;
}
