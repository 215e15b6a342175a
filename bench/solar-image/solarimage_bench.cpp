// Speed of the solar-image library beside its references. The FITS cases run
// raw CFITSIO in the same binary; the image operations are timed here and by
// reference.py (scipy/OpenCV) on the input files that --write-inputs=DIR
// leaves behind. Every run of a case is one iteration, so that run.sh can
// alternate rounds of ours and the reference's.
#include <benchmark/benchmark.h>
#include <fitsio.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "FitsFile.hpp"
#include "Image.hpp"

namespace solarimage {}
using namespace solarimage;

namespace {

std::filesystem::path scratch() {
  static const std::filesystem::path dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "solarimage-bench-XXXXXX").string();
    return std::filesystem::path(::mkdtemp(pattern.data()));
  }();
  return dir;
}

// A full-disk-like intensity image: a bright disk, limb darkening, noise.
Image<double>& intensity(unsigned n) {
  static std::map<unsigned, std::unique_ptr<Image<double>>> cache;
  auto& slot = cache[n];
  if (!slot) {
    slot = std::make_unique<Image<double>>(n, n);
    std::mt19937 random(n);
    std::normal_distribution<double> noise(0, 5);
    const double c = n / 2.0, r = n * 0.4;
    for (unsigned y = 0; y < n; ++y)
      for (unsigned x = 0; x < n; ++x) {
        const double d = std::hypot(x - c, y - c) / r;
        slot->pixel(x, y) = (d < 1 ? 1000 * std::sqrt(1 - d * d) + 100 : 20) + noise(random);
      }
  }
  return *slot;
}

// A label map: a few blocks of labels on 0, as holemask writes it.
Image<unsigned>& labels(unsigned n) {
  static std::map<unsigned, std::unique_ptr<Image<unsigned>>> cache;
  auto& slot = cache[n];
  if (!slot) {
    slot = std::make_unique<Image<unsigned>>(n, n);
    const auto& src = intensity(n);
    for (unsigned i = 0; i < n * n; ++i) {
      const double v = src.pixel(std::size_t(i));
      slot->pixel(std::size_t(i)) = v < 50 ? 0u : v < 600 ? 1u + (i / n) / 97 : 2u;
    }
  }
  return *slot;
}

std::string ricePath(unsigned n) { return (scratch() / ("rice-" + std::to_string(n) + ".fits")).string(); }

void rawWriteRice(const std::string& path, const unsigned* pixels, unsigned n) {
  std::filesystem::remove(path);
  fitsfile* f = nullptr;
  int status = 0;
  long axes[2] = {long(n), long(n)};
  fits_create_diskfile(&f, path.c_str(), &status);
  fits_set_compression_type(f, RICE_1, &status);
  fits_create_img(f, LONG_IMG, 2, axes, &status);
  fits_write_img(f, TINT, 1, LONGLONG(n) * n, const_cast<unsigned*>(pixels), &status);
  fits_close_file(f, &status);
  if (status) std::abort();
}

void BM_FitsFileWriteRice(benchmark::State& state) {
  const unsigned n = unsigned(state.range(0));
  auto& map = labels(n);
  const std::string path = ricePath(n) + ".ours";
  for (auto _ : state) {
    FitsFile f(path, FitsFile::create);
    map.writeFits(f, FitsFile::compress, "CoronalHoleMap");
    if (!f.close()) state.SkipWithError("write failed");
  }
}

void BM_RawCfitsioWriteRice(benchmark::State& state) {
  const unsigned n = unsigned(state.range(0));
  const auto& map = labels(n);
  const std::string path = ricePath(n) + ".raw";
  for (auto _ : state) rawWriteRice(path, map.data(), n);
}

void BM_FitsFileReadRice(benchmark::State& state) {
  const unsigned n = unsigned(state.range(0));
  const std::string path = ricePath(n);
  rawWriteRice(path, labels(n).data(), n);
  // Both sides read into a buffer they already hold, as a program reading
  // image after image does: a fresh one would time its page faults.
  Image<unsigned> map(n, n);
  std::fill(map.data(), map.data() + map.numberPixels(), 0u);
  for (auto _ : state) {
    FitsFile f(path);
    map.readFits(f);
    benchmark::DoNotOptimize(map.data());
  }
}

void BM_RawCfitsioReadRice(benchmark::State& state) {
  const unsigned n = unsigned(state.range(0));
  const std::string path = ricePath(n);
  rawWriteRice(path, labels(n).data(), n);
  std::vector<unsigned> pixels(std::size_t(n) * n);
  for (auto _ : state) {
    fitsfile* f = nullptr;
    int status = 0, type = 0, anynull = 0;
    unsigned null = 4294967295u;
    fits_open_diskfile(&f, path.c_str(), READONLY, &status);
    fits_movabs_hdu(f, 2, &type, &status);
    fits_read_img(f, TINT, 1, LONGLONG(n) * n, &null, pixels.data(), &anynull, &status);
    fits_close_file(f, &status);
    if (status) std::abort();
    benchmark::DoNotOptimize(pixels.data());
  }
}

// The output image of an n x n case, its pixels already written once: both
// sides write into an existing buffer (reference.py passes dst=), as the
// library's steps do, which smooth and resample images in place.
Image<double>& output(unsigned n) {
  static std::map<unsigned, std::unique_ptr<Image<double>>> cache;
  auto& slot = cache[n];
  if (!slot) {
    slot = std::make_unique<Image<double>>(n, n);
    std::fill(slot->data(), slot->data() + slot->numberPixels(), 0.0);
  }
  return *slot;
}

void BM_BinomialSmoothing(benchmark::State& state) {
  const auto& src = intensity(unsigned(state.range(0)));
  Image<double>& out = output(unsigned(state.range(0)));
  for (auto _ : state) {
    out.binomialSmoothing(5, &src);
    benchmark::DoNotOptimize(out.data());
  }
}

// Every pixel sampled at (x + 0.3, y + 0.7), the positions read from two
// float maps as cv2.remap reads them; the sampler is the one the library's
// image-wide loops use.
void BM_BilinearInterpolation(benchmark::State& state) {
  const unsigned n = unsigned(state.range(0));
  const auto& src = intensity(n);
  const std::size_t count = std::size_t(n) * n;
  std::vector<float> xs(count), ys(count);
  for (unsigned y = 0; y < n; ++y)
    for (unsigned x = 0; x < n; ++x) {
      xs[std::size_t(y) * n + x] = float(x) + 0.3f;
      ys[std::size_t(y) * n + x] = float(y) + 0.7f;
    }
  Image<double>& out = output(n);
  for (auto _ : state) {
    BilinearSampler<double>(src).sampleMany(xs.data(), ys.data(), out.data(), count);
    benchmark::DoNotOptimize(out.data());
  }
}

// Rotation by 10 degrees and scale 1.05 about the centre, shift (3, -2).
void BM_Transform(benchmark::State& state) {
  const unsigned n = unsigned(state.range(0));
  const auto& src = intensity(n);
  Image<double>& out = output(n);
  for (auto _ : state) {
    out.transform(RealPixLoc(n / 2.0, n / 2.0), 10, RealPixLoc(3, -2), 1.05, &src);
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_Median(benchmark::State& state) {
  const auto& src = intensity(unsigned(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(src.median());
}

void writeInputs(const std::string& dir) {
  for (unsigned n : {1024u, 4096u}) {
    FitsFile f(dir + "/input-" + std::to_string(n) + ".fits", FitsFile::create);
    intensity(n).writeFits(f);
    if (!f.close()) std::abort();
  }
}

// Registers RUNS runs of every case. The FITS cases pair ours with raw
// CFITSIO in the same process: their runs alternate one by one, the side that
// starts turning with ROUND, so that a busy moment of the machine weighs on
// both sides alike and not on whichever case it falls.
void registerCases(int runs, int round) {
  auto add = [](const char* name, void (*function)(benchmark::State&), unsigned n) {
    benchmark::RegisterBenchmark(name, function)->Arg(n)->Unit(benchmark::kMillisecond)->Iterations(1);
  };
  struct Pair {
    const char* ours;
    void (*oursFunction)(benchmark::State&);
    const char* raw;
    void (*rawFunction)(benchmark::State&);
  };
  const Pair pairs[] = {{"BM_FitsFileWriteRice", BM_FitsFileWriteRice, "BM_RawCfitsioWriteRice", BM_RawCfitsioWriteRice},
                        {"BM_FitsFileReadRice", BM_FitsFileReadRice, "BM_RawCfitsioReadRice", BM_RawCfitsioReadRice}};
  const std::pair<const char*, void (*)(benchmark::State&)> singles[] = {
      {"BM_BinomialSmoothing", BM_BinomialSmoothing},
      {"BM_BilinearInterpolation", BM_BilinearInterpolation},
      {"BM_Transform", BM_Transform},
      {"BM_Median", BM_Median}};
  for (unsigned n : {1024u, 4096u}) {
    for (const Pair& p : pairs)
      for (int r = 0; r < runs; ++r) {
        const bool oursFirst = (round + r) % 2 == 0;
        add(oursFirst ? p.ours : p.raw, oursFirst ? p.oursFunction : p.rawFunction, n);
        add(oursFirst ? p.raw : p.ours, oursFirst ? p.rawFunction : p.oursFunction, n);
      }
    for (const auto& [name, function] : singles)
      for (int r = 0; r < runs; ++r) add(name, function, n);
  }
}

}  // namespace

// solarimage_bench --write-inputs=DIR, or [--runs=N] [--round=K] and the
// benchmark library's own flags.
int main(int argc, char** argv) {
  int runs = 1;
  int round = 0;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--write-inputs=", 0) == 0) {
      writeInputs(arg.substr(std::strlen("--write-inputs=")));
      return 0;
    }
    if (arg.rfind("--runs=", 0) == 0) runs = std::max(1, std::atoi(arg.c_str() + std::strlen("--runs=")));
    else if (arg.rfind("--round=", 0) == 0) round = std::atoi(arg.c_str() + std::strlen("--round="));
    else rest.push_back(argv[i]);
  }
  int count = int(rest.size());
  benchmark::Initialize(&count, rest.data());
  registerCases(runs, round);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(scratch());
  return 0;
}
