// Checking a file the size of the miner executable (117,359,616 bytes): the
// sealed copy made while hashing, hashing alone, and a one-shot reference.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/sha.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/random_token.hpp"
#include "core/testing/temp_dir.hpp"
#include "mining/verified_binary.hpp"
#include "system/process/verified_file.hpp"

namespace {

constexpr std::size_t kMinerSize = 117'359'616;

struct Fixture {
  corvane::testing::TempDir dir{"corvane-bench"};
  std::filesystem::path file;
  std::string digest;
  Fixture() {
    file = dir / "rigel";
    std::vector<char> bytes(kMinerSize);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    unsigned char md[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), md);
    digest = corvane::to_hex(md, sizeof md);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_OpenVerifiedMiner(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    auto fd = corvane::mining::open_verified_miner(f.file, f.digest);
    if (!fd) state.SkipWithError("check failed");
    benchmark::DoNotOptimize(fd);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMinerSize));
}

// What the sealed copy costs: the same check hashing the file alone, with no copy.
void BM_HashOnly(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    int fd = ::open(f.file.c_str(), O_RDONLY | O_CLOEXEC);
    auto digest = corvane::process::sha256_of_descriptor(fd);
    ::close(fd);
    if (digest.sha256_hex != f.digest) state.SkipWithError("check failed");
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMinerSize));
}

// Reference: read the whole file into memory, then one SHA-256 call.
void BM_ReferenceReadAllSha256(benchmark::State& state) {
  auto& f = fixture();
  std::vector<unsigned char> buf(kMinerSize);
  for (auto _ : state) {
    int fd = ::open(f.file.c_str(), O_RDONLY | O_CLOEXEC);
    std::size_t got = 0;
    while (got < buf.size()) {
      ssize_t n = ::read(fd, buf.data() + got, buf.size() - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    unsigned char md[SHA256_DIGEST_LENGTH];
    SHA256(buf.data(), got, md);
    benchmark::DoNotOptimize(md);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMinerSize));
}

BENCHMARK(BM_OpenVerifiedMiner)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_HashOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReferenceReadAllSha256)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
