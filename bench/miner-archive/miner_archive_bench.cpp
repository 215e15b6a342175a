// miner_archive_bench ARCHIVE ENTRY_SIZE ARCHIVE_DIGEST ENTRY_DIGEST ROUNDS
// Installs the miner from the archive into a fresh folder ROUNDS times and
// prints {"best_seconds": s, "peak_kb": k, "archive_kb": a}: the best round's
// time, and the peak resident memory of the process.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "mining/supervisor.hpp"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s ARCHIVE ENTRY_SIZE ARCHIVE_DIGEST ENTRY_DIGEST ROUNDS\n", argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  corvane::MiningSettings m;
  m.archive_size = fs::file_size(argv[1]);
  m.miner_entry_size = std::strtoull(argv[2], nullptr, 10);
  m.archive_digest = argv[3];
  m.miner_digest = argv[4];
  const int rounds = std::atoi(argv[5]);
  const fs::path folder = fs::temp_directory_path() / ("corvane-archive-bench-" + std::to_string(::getpid()));
  double best = 1e9;
  for (int i = 0; i < rounds; ++i) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    const auto start = std::chrono::steady_clock::now();
    std::string archive;
    {
      std::ifstream in(argv[1], std::ios::binary);
      archive.resize(static_cast<std::size_t>(m.archive_size));
      in.read(archive.data(), static_cast<std::streamsize>(archive.size()));
    }
    if (!corvane::mining::install_miner_from_archive(archive, m, folder)) {
      std::fprintf(stderr, "install failed\n");
      return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds < best) best = seconds;
  }
  fs::remove_all(folder);
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("{\"best_seconds\": %.4f, \"peak_kb\": %ld, \"archive_kb\": %llu}\n", best, usage.ru_maxrss,
              static_cast<unsigned long long>(m.archive_size / 1024));
  return 0;
}
