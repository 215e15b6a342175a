// Speed of the solar-image library beside its references. The FITS cases run
// raw CFITSIO in the same binary; the image operations are timed here and by
// reference.py (scipy/OpenCV) on the input files that --write-inputs=DIR
// leaves behind. Every case is one run, so that run.sh can alternate rounds
// of ours and the reference's.
#include <benchmark/benchmark.h>
#include <fitsio.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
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

}  // namespace

BENCHMARK(BM_FitsFileWriteRice)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RawCfitsioWriteRice)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FitsFileReadRice)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RawCfitsioReadRice)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BinomialSmoothing)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BilinearInterpolation)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Transform)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Median)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  const std::string flag = "--write-inputs=";
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], flag.c_str(), flag.size()) == 0) {
      writeInputs(argv[i] + flag.size());
      return 0;
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(scratch());
  return 0;
}
