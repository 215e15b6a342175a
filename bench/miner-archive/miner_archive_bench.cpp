// miner_archive_bench ARCHIVE ENTRY_SIZE ARCHIVE_DIGEST ENTRY_DIGEST
// Installs the miner from the archive into a fresh folder once and prints
// "seconds S": the time from reading the archive to the installed entry.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "mining/supervisor.hpp"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s ARCHIVE ENTRY_SIZE ARCHIVE_DIGEST ENTRY_DIGEST\n", argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  corvane::MiningSettings m;
  m.archive_size = fs::file_size(argv[1]);
  m.miner_entry_size = std::strtoull(argv[2], nullptr, 10);
  m.archive_digest = argv[3];
  m.miner_digest = argv[4];
  const fs::path folder = fs::temp_directory_path() / ("corvane-archive-bench-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const auto start = std::chrono::steady_clock::now();
  std::string archive;
  {
    std::ifstream in(argv[1], std::ios::binary);
    archive.resize(static_cast<std::size_t>(m.archive_size));
    in.read(archive.data(), static_cast<std::streamsize>(archive.size()));
  }
  const bool installed = corvane::mining::install_miner_from_archive(archive, m, folder);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  fs::remove_all(folder);
  if (!installed) {
    std::fprintf(stderr, "install failed\n");
    return 1;
  }
  std::printf("seconds %.4f\n", seconds);
  return 0;
}
