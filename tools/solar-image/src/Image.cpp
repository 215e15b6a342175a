#include "Image.hpp"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <utility>

#include "FitsFile.hpp"
#include "SolarImageError.hpp"
#include "Utilities.hpp"

namespace solarimage {

namespace {

// The pixel count is a 32-bit field; the product is formed in 64 bits first.
unsigned checkedCount(unsigned width, unsigned height) {
  const std::uint64_t count = std::uint64_t(width) * height;
  if (count > std::numeric_limits<unsigned>::max())
    throw std::length_error("Image of " + std::to_string(width) + " x " + std::to_string(height) + " pixels is too large");
  return static_cast<unsigned>(count);
}

[[noreturn]] void fatal(const char* message) { throw SolarImageError(message); }

bool validFraction(double p) { return p >= 0.0 && p <= 1.0; }

}  // namespace

template <class T>
Image<T>::Image(unsigned width, unsigned height)
    : width_(width), height_(height), numberPixels_(checkedCount(width, height)) {
  pixels_ = allocatePixels<T>(numberPixels_);
}

template <class T>
Image<T>::Image(const Image& other)
    : width_(other.width_), height_(other.height_), numberPixels_(other.numberPixels_), nullvalue_(other.nullvalue_) {
  pixels_ = allocatePixels<T>(numberPixels_);
  std::copy(other.pixels_.get(), other.pixels_.get() + numberPixels_, pixels_.get());
}

template <class T>
Image<T>& Image<T>::operator=(const Image& other) {
  if (this == &other) return *this;
  // A buffer of the same size is overwritten in place.
  PixelBuffer<T> copy = other.numberPixels_ == numberPixels_ ? std::move(pixels_) : allocatePixels<T>(other.numberPixels_);
  std::copy(other.pixels_.get(), other.pixels_.get() + other.numberPixels_, copy.get());
  width_ = other.width_;
  height_ = other.height_;
  numberPixels_ = other.numberPixels_;
  nullvalue_ = other.nullvalue_;
  pixels_ = std::move(copy);
  return *this;
}

template <class T>
Image<T>::Image(Image&& other) noexcept
    : width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      numberPixels_(std::exchange(other.numberPixels_, 0)),
      pixels_(std::move(other.pixels_)),
      nullvalue_(other.nullvalue_) {}

template <class T>
Image<T>& Image<T>::operator=(Image&& other) noexcept {
  if (this == &other) return *this;
  width_ = std::exchange(other.width_, 0);
  height_ = std::exchange(other.height_, 0);
  numberPixels_ = std::exchange(other.numberPixels_, 0);
  pixels_ = std::move(other.pixels_);
  nullvalue_ = other.nullvalue_;
  return *this;
}

template <class T>
Image<T>::~Image() = default;

// ---- BilinearSampler ----

namespace {

// The rotate-scale-shift mapping of an output pixel to its source position.
struct ResampleGeometry {
  double cx, cy, tx, ty, c, s, width, height;
};

bool cpuHasAvx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}

__attribute__((target("avx2"))) inline __m128 clampLanes(__m128 v, __m128 upper) {
  const __m128 inside = _mm_blendv_ps(upper, v, _mm_cmp_ps(v, upper, _CMP_LE_OQ));  // NaN takes the bound
  return _mm_blendv_ps(inside, _mm_setzero_ps(), _mm_cmp_ps(v, _mm_setzero_ps(), _CMP_LT_OQ));
}

__attribute__((target("avx2"))) inline __m256d termLanes(__m256d weight, __m256d value) {
  const __m256d product = _mm256_mul_pd(weight, value);
  return _mm256_blendv_pd(_mm256_set1_pd(-0.0), product, _mm256_cmp_pd(weight, _mm256_setzero_pd(), _CMP_NEQ_UQ));
}

// Four samples of the scalar rule, operation for operation (no fused
// multiply-add, which would round differently).
__attribute__((target("avx2"))) inline __m256d sampleLanes(__m128 xs, __m128 ys, __m128 maxX, __m128 maxY,
                                                            __m256i width, const double* p00, const double* p10,
                                                            const double* p01, const double* p11) {
  const __m256d one = _mm256_set1_pd(1.0);
  const __m128 x = clampLanes(xs, maxX);
  const __m128 y = clampLanes(ys, maxY);
  const __m128i ix = _mm_cvttps_epi32(x);
  const __m128i iy = _mm_cvttps_epi32(y);
  const __m256d fx = _mm256_cvtps_pd(_mm_sub_ps(x, _mm_cvtepi32_ps(ix)));
  const __m256d fy = _mm256_cvtps_pd(_mm_sub_ps(y, _mm_cvtepi32_ps(iy)));
  const __m256i index =
      _mm256_add_epi64(_mm256_mul_epu32(_mm256_cvtepu32_epi64(iy), width), _mm256_cvtepu32_epi64(ix));
  const __m256d gx = _mm256_sub_pd(one, fx);
  const __m256d gy = _mm256_sub_pd(one, fy);
  __m256d result = _mm256_setzero_pd();
  result = _mm256_add_pd(result, termLanes(_mm256_mul_pd(gy, gx), _mm256_i64gather_pd(p00, index, 8)));
  result = _mm256_add_pd(result, termLanes(_mm256_mul_pd(gy, fx), _mm256_i64gather_pd(p10, index, 8)));
  result = _mm256_add_pd(result, termLanes(_mm256_mul_pd(fy, gx), _mm256_i64gather_pd(p01, index, 8)));
  result = _mm256_add_pd(result, termLanes(_mm256_mul_pd(fy, fx), _mm256_i64gather_pd(p11, index, 8)));
  return result;
}

// sampleLanes over lists of positions; returns how many were done.
__attribute__((target("avx2"))) std::size_t gatherSamples(const double* pixels, std::size_t rowWidth, std::size_t stepX,
                                                           std::size_t stepY, float upperX, float upperY, const float* xs,
                                                           const float* ys, double* out, std::size_t count) {
  const __m128 maxX = _mm_set1_ps(upperX);
  const __m128 maxY = _mm_set1_ps(upperY);
  const __m256i width = _mm256_set1_epi64x(static_cast<long long>(rowWidth));
  const double* p00 = pixels;
  const double* p10 = pixels + stepX;
  const double* p01 = pixels + stepY;
  const double* p11 = pixels + stepY + stepX;
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4)
    _mm256_storeu_pd(out + i,
                     sampleLanes(_mm_loadu_ps(xs + i), _mm_loadu_ps(ys + i), maxX, maxY, width, p00, p10, p01, p11));
  return i;
}

// Output row y of the rotate-scale-shift resampling, four pixels at a time,
// with the positions formed as the scalar loop forms them. Returns how many
// pixels were done.
__attribute__((target("avx2"))) std::size_t transformRowLanes(const double* pixels, std::size_t rowWidth,
                                                               std::size_t stepX, std::size_t stepY, float upperX,
                                                               float upperY, const ResampleGeometry& g, unsigned y,
                                                               unsigned w, double null, double* out) {
  const __m128 maxX = _mm_set1_ps(upperX);
  const __m128 maxY = _mm_set1_ps(upperY);
  const __m256i width = _mm256_set1_epi64x(static_cast<long long>(rowWidth));
  const double* p00 = pixels;
  const double* p10 = pixels + stepX;
  const double* p01 = pixels + stepY;
  const double* p11 = pixels + stepY + stepX;
  const double dy = double(y) - g.cy - g.ty;
  const __m256d dys = _mm256_set1_pd(dy * g.s);
  const __m256d dyc = _mm256_set1_pd(dy * g.c);
  const __m256d c = _mm256_set1_pd(g.c);
  const __m256d s = _mm256_set1_pd(g.s);
  const __m256d cx = _mm256_set1_pd(g.cx);
  const __m256d cy = _mm256_set1_pd(g.cy);
  const __m256d tx = _mm256_set1_pd(g.tx);
  const __m256d zero = _mm256_setzero_pd();
  const __m256d width_ = _mm256_set1_pd(g.width);
  const __m256d height = _mm256_set1_pd(g.height);
  const __m256d nulls = _mm256_set1_pd(null);
  __m256d column = _mm256_set_pd(3.0, 2.0, 1.0, 0.0);
  const __m256d four = _mm256_set1_pd(4.0);
  unsigned x = 0;
  for (; x + 4 <= w; x += 4, column = _mm256_add_pd(column, four)) {
    const __m256d dx = _mm256_sub_pd(_mm256_sub_pd(column, cx), tx);
    const __m256d X = _mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(dx, c), dys), cx);
    const __m256d Y = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(dx, s), dyc), cy);
    const __m256d inside = _mm256_and_pd(
        _mm256_and_pd(_mm256_cmp_pd(X, zero, _CMP_GE_OQ), _mm256_cmp_pd(X, width_, _CMP_LT_OQ)),
        _mm256_and_pd(_mm256_cmp_pd(Y, zero, _CMP_GE_OQ), _mm256_cmp_pd(Y, height, _CMP_LT_OQ)));
    const __m256d value =
        sampleLanes(_mm256_cvtpd_ps(X), _mm256_cvtpd_ps(Y), maxX, maxY, width, p00, p10, p01, p11);
    _mm256_storeu_pd(out + x, _mm256_blendv_pd(nulls, value, inside));
  }
  return x;
}

}  // namespace

template <class T>
std::size_t BilinearSampler<T>::sampleManyWide(const float* xs, const float* ys, T* out, std::size_t count) const {
  if constexpr (!std::is_same_v<T, double>) {
    return 0;
  } else {
    // Lanes convert positions to 32-bit integers.
    if (width_ >= (std::size_t(1) << 31) || !(maxY_ < 2147483648.0f)) return 0;
    return gatherSamples(pixels_, width_, stepX_, stepY_, maxX_, maxY_, xs, ys, out, count);
  }
}

template <class T>
void BilinearSampler<T>::sampleMany(const float* xs, const float* ys, T* out, std::size_t count) const {
  if (!pixels_) {
    std::fill(out, out + count, null_);
    return;
  }
  std::size_t done = 0;
  if constexpr (std::is_same_v<T, double>) {
    if (cpuHasAvx2()) done = sampleManyWide(xs, ys, out, count);
  }
  for (std::size_t i = done; i < count; ++i) out[i] = sampleNonEmpty(xs[i], ys[i]);
}

template class BilinearSampler<unsigned>;
template class BilinearSampler<double>;

// ---- Image ----

template <class T>
T Image<T>::interpolate(const CartesianCoordinate<double>& c) const {
  return interpolate(static_cast<float>(c.x), static_cast<float>(c.y));
}

template <class T>
T Image<T>::interpolate(float x, float y) const {
  return BilinearSampler<T>(*this)(x, y);
}

template <class T>
FitsFile& Image<T>::writeFits(FitsFile& file, int mode, const std::string& name) {
  return file.writeImage<T>(pixels_.get(), width_, height_, mode, name);
}

template <class T>
FitsFile& Image<T>::readFits(FitsFile& file) {
  file.readImage<T>(pixels_, width_, height_, nullvalue_);
  numberPixels_ = width_ * height_;  // readImage refuses sizes whose product overflows
  return file;
}

template <class T>
void Image<T>::resize(unsigned width, unsigned height) {
  const unsigned count = checkedCount(width, height);
  width_ = width;
  height_ = height;
  if (count != numberPixels_) {
    pixels_.reset();  // the old pixels go before the new ones come
    pixels_ = allocatePixels<T>(count);
    numberPixels_ = count;
  }
}

namespace {

// Where pixels from ... w - 1 of output row y sample the source, rounded to
// float, and whether each position lies inside the source grid (NaN does not).
__attribute__((target_clones("avx2", "default"))) void sourcePositions(const ResampleGeometry& g, unsigned y,
                                                                        unsigned from, unsigned w, float* xs,
                                                                        float* ys, unsigned char* inside) {
  const double dy = double(y) - g.cy - g.ty;
  for (unsigned x = from; x < w; ++x) {
    const double dx = double(x) - g.cx - g.tx;
    const double X = dx * g.c - dy * g.s + g.cx;
    const double Y = dx * g.s + dy * g.c + g.cy;
    xs[x] = static_cast<float>(X);
    ys[x] = static_cast<float>(Y);
    inside[x] = (X >= 0.0) & (X < g.width) & (Y >= 0.0) & (Y < g.height);
  }
}

}  // namespace

template <class T>
void Image<T>::transform(const RealPixLoc& centre, double angle, const RealPixLoc& shift, double scale,
                         const Image* source) {
  const Image& src = source && source != this ? *source : *this;
  const unsigned w = src.width_;
  const unsigned h = src.height_;
  // Every pixel is rewritten: from another source into this image's own buffer
  // (kept when the size stays), onto itself through a new one.
  PixelBuffer<T> fresh;
  T* out;
  if (&src == this) {
    fresh = allocatePixels<T>(numberPixels_);
    out = fresh.get();
  } else {
    resize(w, h);
    out = pixels_.get();
  }
  if (scale == 0.0) {
    std::fill(out, out + src.numberPixels_, nullvalue_);
  } else {
    const double radians = -angle * 0.017453292519943295;
    const double c = std::cos(radians) / scale;
    const double s = std::sin(radians) / scale;
    // A row at a time: the source positions, then the samples (label maps
    // through their own virtual rule), then null where the position is outside.
    const ResampleGeometry geometry{centre.x, centre.y, shift.x, shift.y, c, s, double(w), double(h)};
    std::vector<float> xs(w);
    std::vector<float> ys(w);
    std::vector<unsigned char> inside(w);
    const BilinearSampler<T> sampler(src);
    // Lanes convert positions to 32-bit integers.
    const bool lanes = std::is_same_v<T, double> && cpuHasAvx2() && w < (1u << 31) && h < (1u << 31);
    for (unsigned y = 0; y < h; ++y) {
      T* row = out + std::size_t(y) * w;
      unsigned done = 0;
      if constexpr (std::is_same_v<T, double>) {
        if (lanes)
          done = transformRowLanes(sampler.pixels_, sampler.width_, sampler.stepX_, sampler.stepY_, sampler.maxX_,
                                   sampler.maxY_, geometry, y, w, nullvalue_, row);
      }
      if (done == w) continue;
      sourcePositions(geometry, y, done, w, xs.data(), ys.data(), inside.data());
      if constexpr (std::is_same_v<T, double>) {
        sampler.sampleMany(xs.data() + done, ys.data() + done, row + done, w - done);
      } else {
        for (unsigned x = done; x < w; ++x) row[x] = src.interpolate(xs[x], ys[x]);
      }
      for (unsigned x = done; x < w; ++x)
        if (!inside[x]) row[x] = nullvalue_;
    }
  }
  if (fresh) pixels_ = std::move(fresh);
}

// ---- Image<double> ----

template <class T>
void Image<T>::div(double value) requires std::same_as<T, double> {
  if (value == 0) fatal("Error: Trying to divide pixels by 0");
  for (unsigned i = 0; i < numberPixels_; ++i)
    if (pixels_[i] != nullvalue_) pixels_[i] /= value;
}

template <class T>
void Image<T>::mul(double value) requires std::same_as<T, double> {
  for (unsigned i = 0; i < numberPixels_; ++i)
    if (pixels_[i] != nullvalue_) pixels_[i] *= value;
}

template <class T>
void Image<T>::takeAbs() requires std::same_as<T, double> {
  for (unsigned i = 0; i < numberPixels_; ++i)
    if (pixels_[i] != nullvalue_) pixels_[i] = std::fabs(pixels_[i]);
}

template <class T>
void Image<T>::takeLog() requires std::same_as<T, double> {
  for (unsigned i = 0; i < numberPixels_; ++i) {
    double& v = pixels_[i];
    if (v == nullvalue_) continue;
    if (v > 0) v = std::log(v);
    else if (v < 0) v = -std::log(-v);
    else v = nullvalue_;  // 0 and NaN
  }
}

template <class T>
void Image<T>::takeSqrt() requires std::same_as<T, double> {
  for (unsigned i = 0; i < numberPixels_; ++i) {
    double& v = pixels_[i];
    if (v == nullvalue_) continue;
    v = v >= 0 ? std::sqrt(v) : -std::sqrt(-v);
  }
}

template <class T>
void Image<T>::threshold(double min, double max) requires std::same_as<T, double> {
  for (unsigned i = 0; i < numberPixels_; ++i) {
    double& v = pixels_[i];
    if (v == nullvalue_) continue;
    if (v < min) v = min;
    if (v > max) v = max;
  }
}

template <class T>
double Image<T>::mean() const requires std::same_as<T, double> {
  double sum = 0;
  std::size_t count = 0;
  for (unsigned i = 0; i < numberPixels_; ++i) {
    if (pixels_[i] != nullvalue_) {
      sum += pixels_[i];
      ++count;
    }
  }
  return count ? sum / double(count) : 0.0;
}

template <class T>
std::vector<double> Image<T>::nonNullValues() const requires std::same_as<T, double> {
  std::vector<double> values;
  values.reserve(numberPixels_);
  for (unsigned i = 0; i < numberPixels_; ++i)
    if (pixels_[i] != nullvalue_) values.push_back(pixels_[i]);
  return values;
}

namespace {

// Order statistics of the non-null pixels. NaN ranks last, so a rank among
// the NaNs is NaN and every other rank is selected among the numbers. A rank
// is found without copying every number: a sorted sample brackets it, one
// pass counts the numbers below the bracket and copies those inside, and the
// selection runs on that copy. Should the bracket miss, every number is
// copied. The copies live in pixel buffers: filling fresh 4 KiB pages would
// cost more than the selection.
class RankedValues {
public:
  RankedValues(const double* pixels, unsigned count, double null) : pixels_(pixels), count_(count), null_(null) {
    std::size_t nulls = 0;
    for (unsigned i = 0; i < count; ++i) {
      const double v = pixels[i];
      nulls += v == null;
      nans_ += v != v;
    }
    numbers_ = count - nulls - nans_;
  }

  bool empty() const { return numbers_ == 0 && nans_ == 0; }

  double at(double p) {
    const std::size_t n = numbers_ + nans_;
    const auto k = static_cast<std::size_t>(static_cast<double>(n - 1) * p);
    if (k >= numbers_) return std::numeric_limits<double>::quiet_NaN();
    double value = 0;
    return bracketed(k, value) ? value : copied(k);
  }

private:
  bool isNumber(double v) const { return v == v && v != null_; }

  bool bracketed(std::size_t k, double& value) {
    constexpr unsigned kSample = 1u << 16;
    if (numbers_ < 4 * kSample) return false;
    std::vector<double> sample;
    sample.reserve(kSample + 1);
    const unsigned stride = count_ / kSample;
    for (unsigned i = stride / 2; i < count_; i += stride)
      if (isNumber(pixels_[i])) sample.push_back(pixels_[i]);
    if (sample.size() < kSample / 4) return false;
    // About four standard deviations of the sample's rank on either side; the
    // two bracket values are selected from the sample, which is not sorted.
    const auto margin = static_cast<std::ptrdiff_t>(4 * std::sqrt(double(sample.size())) + 16);
    const auto centre = static_cast<std::ptrdiff_t>(double(k) / double(numbers_) * double(sample.size()));
    const auto last = static_cast<std::ptrdiff_t>(sample.size()) - 1;
    double low = -std::numeric_limits<double>::infinity();
    double high = std::numeric_limits<double>::infinity();
    auto from = sample.begin();
    if (centre - margin > 0) {
      from += centre - margin;
      std::nth_element(sample.begin(), from, sample.end());
      low = *from;
    }
    if (centre + margin < last) {
      const auto at = sample.begin() + (centre + margin);
      std::nth_element(from, at, sample.end());
      high = *at;
    }
    // One spare element: the loop stores every pixel and keeps those inside.
    if (!inside_) inside_ = allocatePixels<double>(std::size_t(count_) + 1);
    double* out = inside_.get();
    std::size_t below = 0, kept = 0;
    for (unsigned i = 0; i < count_; ++i) {
      const double v = pixels_[i];
      const bool number = isNumber(v);
      below += number & (v < low);
      out[kept] = v;
      kept += number & (v >= low) & (v <= high);
    }
    if (k < below || k >= below + kept) return false;
    std::nth_element(out, out + (k - below), out + kept);
    value = out[k - below];
    return true;
  }

  double copied(std::size_t k) {
    if (!all_) {
      all_ = allocatePixels<double>(numbers_);
      std::size_t size = 0;
      for (unsigned i = 0; i < count_; ++i)
        if (isNumber(pixels_[i])) all_[size++] = pixels_[i];
    }
    double* first = all_.get();
    std::nth_element(first, first + k, first + numbers_);
    return first[k];
  }

  const double* pixels_;
  unsigned count_;
  double null_;
  std::size_t numbers_ = 0;
  std::size_t nans_ = 0;
  PixelBuffer<double> inside_;
  PixelBuffer<double> all_;
};

}  // namespace

template <class T>
double Image<T>::median() const requires std::same_as<T, double> {
  RankedValues values(pixels_.get(), numberPixels_, nullvalue_);
  return values.empty() ? nullvalue_ : values.at(0.5);
}

template <class T>
double Image<T>::percentile(double fraction) const requires std::same_as<T, double> {
  if (!validFraction(fraction)) fatal("Error: Percentiles must be values between 0 and 1");
  RankedValues values(pixels_.get(), numberPixels_, nullvalue_);
  return values.empty() ? nullvalue_ : values.at(fraction);
}

template <class T>
std::vector<double> Image<T>::percentiles(const std::vector<double>& fractions) const
  requires std::same_as<T, double> {
  for (double p : fractions)
    if (!validFraction(p)) fatal("Error: Percentiles must be values between 0 and 1");
  RankedValues values(pixels_.get(), numberPixels_, nullvalue_);
  std::vector<double> result;
  result.reserve(fractions.size());
  for (double p : fractions) result.push_back(values.empty() ? nullvalue_ : values.at(p));
  return result;
}

template <class T>
double Image<T>::mode(double binWidth) const requires std::same_as<T, double> {
  // Only finite non-null values are counted: NaN or infinity has no bin.
  std::vector<double> values;
  values.reserve(numberPixels_);
  for (unsigned i = 0; i < numberPixels_; ++i) {
    const double v = pixels_[i];
    if (v != nullvalue_ && std::isfinite(v)) values.push_back(v);
  }
  double w = binWidth;
  if (!(w > 0)) {
    double m = 0;
    for (double v : values) m += v;
    if (!values.empty()) m /= double(values.size());
    double sq = 0;
    for (double v : values) sq += (v - m) * (v - m);
    const double s = values.empty() ? 0.0 : std::sqrt(sq / double(values.size()));
    w = 2 * s / 100;
    // All values equal (or none): the common value is the mode.
    if (!(w > 0) || !std::isfinite(w)) return values.empty() ? 0.0 : m;
  }
  constexpr double maxBin = 4611686018427387904.0;  // 2^62 keeps bin arithmetic exact in 64 bits
  std::vector<std::int64_t> bins;
  bins.reserve(values.size());
  // Bin numbers are cut toward zero, so values in (-w, w) share bin 0; a
  // negative bin b holds ((b - 1) w, b w].
  for (double v : values) {
    const double q = std::trunc(v / w);
    if (std::isfinite(q) && std::fabs(q) < maxBin) bins.push_back(static_cast<std::int64_t>(q));
  }
  if (bins.empty()) return 0.5 * w;
  const auto [lo, hi] = std::minmax_element(bins.begin(), bins.end());
  const std::int64_t low = *lo;
  const std::uint64_t range = std::uint64_t(*hi - *lo) + 1;
  std::int64_t best = 0;
  // A dense histogram only while its size stays of the order of the pixel
  // count; a wider spread is counted by sorting the bin numbers instead.
  if (range <= std::max<std::uint64_t>(1224, 4 * std::uint64_t(bins.size()))) {
    std::vector<std::uint32_t> counts(range, 0);
    for (std::int64_t b : bins) ++counts[std::size_t(b - low)];
    std::size_t top = 0;
    for (std::size_t i = 1; i < counts.size(); ++i)
      if (counts[i] > counts[top]) top = i;
    best = low + std::int64_t(top);
  } else {
    std::sort(bins.begin(), bins.end());
    std::size_t bestCount = 0;
    for (std::size_t i = 0; i < bins.size();) {
      std::size_t j = i;
      while (j < bins.size() && bins[j] == bins[i]) ++j;
      if (j - i > bestCount) {
        bestCount = j - i;
        best = bins[i];
      }
      i = j;
    }
  }
  return (double(best) + (best < 0 ? -0.5 : 0.5)) * w;
}

std::vector<float> binomialKernel(unsigned n) {
  std::vector<float> taps(std::size_t(n) + 1);
  if (n <= 170) {
    // Factorials fit a double up to 170!.
    std::vector<double> factorial(n + 1, 1.0);
    for (unsigned k = 1; k <= n; ++k) factorial[k] = factorial[k - 1] * k;
    const double scale = std::ldexp(1.0, -int(n));
    for (unsigned j = 0; j <= n; ++j)
      taps[j] = static_cast<float>(factorial[n] / (factorial[j] * factorial[n - j]) * scale);
  } else {
    // Logarithms avoid the overflow of the factorials and of 2^n.
    const double lnN = std::lgamma(double(n) + 1.0) - double(n) * std::log(2.0);
    for (unsigned j = 0; j <= n; ++j)
      taps[j] = static_cast<float>(std::exp(lnN - std::lgamma(double(j) + 1.0) - std::lgamma(double(n - j) + 1.0)));
  }
  return taps;
}


// Both passes keep a single-precision running sum per output pixel, adding
// the taps in kernel order with each product and addition formed in double.
// Summing tap by tap over a whole row gives the same roundings as summing
// pixel by pixel, and lets the compiler vectorise. Taps that are 0 add
// nothing (the far tail of a wide kernel next to an infinite null).
namespace {

template <class Sum, class Source>
inline void accumulate(Sum* sum, const Source* src, std::size_t count, float tap) {
  const double k = tap;
  for (std::size_t i = 0; i < count; ++i) sum[i] = static_cast<float>(double(sum[i]) + k * double(src[i]));
}

// Blocks of this many sums stay in registers and L1 while every tap adds in.
constexpr std::size_t kBlock = 64;

// out[i] = the float sum over m of taps[m] x in[i + m], for i < count, taps in
// the order they are applied (the kernel reversed); 0 taps skipped.
__attribute__((target_clones("avx2", "default"))) void convolveLine(const double* in, double* out, std::size_t count,
                                                                     const float* taps, std::size_t len) {
  for (std::size_t start = 0; start < count; start += kBlock) {
    const std::size_t n = std::min(kBlock, count - start);
    float sum[kBlock] = {};
    for (std::size_t m = 0; m < len; ++m) {
      if (taps[m] == 0.0f) continue;
      const double k = taps[m];
      const double* src = in + start + m;
      for (std::size_t i = 0; i < n; ++i) sum[i] = static_cast<float>(double(sum[i]) + k * src[i]);
    }
    std::copy(sum, sum + n, out + start);
  }
}

// out[i] = the float sum over m of taps[m] x rows[m][i], for i < count.
__attribute__((target_clones("avx2", "default"))) void convolveAcross(const double* const* rows, double* out,
                                                                       std::size_t count, const float* taps,
                                                                       std::size_t len) {
  for (std::size_t start = 0; start < count; start += kBlock) {
    const std::size_t n = std::min(kBlock, count - start);
    float sum[kBlock] = {};
    for (std::size_t m = 0; m < len; ++m) {
      if (taps[m] == 0.0f) continue;
      const double k = taps[m];
      const double* src = rows[m] + start;
      for (std::size_t i = 0; i < n; ++i) sum[i] = static_cast<float>(double(sum[i]) + k * src[i]);
    }
    std::copy(sum, sum + n, out + start);
  }
}

// The taps that are not 0, as doubles, with where each applies: the offset
// into the row (row pass) or the ring row (column pass).
struct ActiveTaps {
  std::vector<double> value;
  std::vector<std::size_t> at;
  explicit ActiveTaps(const std::vector<float>& taps) {
    for (std::size_t m = 0; m < taps.size(); ++m)
      if (taps[m] != 0.0f) {
        value.push_back(taps[m]);
        at.push_back(m);
      }
  }
};

// Float sum after every tap, kept as a double that holds the float exactly.
__attribute__((target("avx2"))) inline __m256d addTap(__m256d sum, __m256d tap, __m256d value) {
  return _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_add_pd(sum, _mm256_mul_pd(tap, value))));
}

// convolveLine sixteen sums at a time in registers (four independent chains);
// returns how many were done.
__attribute__((target("avx2"))) std::size_t convolveLineLanes(const double* in, double* out, std::size_t count,
                                                               const ActiveTaps& taps) {
  const std::size_t n = taps.value.size();
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, a3 = a0;
    for (std::size_t t = 0; t < n; ++t) {
      const __m256d k = _mm256_set1_pd(taps.value[t]);
      const double* src = in + i + taps.at[t];
      a0 = addTap(a0, k, _mm256_loadu_pd(src));
      a1 = addTap(a1, k, _mm256_loadu_pd(src + 4));
      a2 = addTap(a2, k, _mm256_loadu_pd(src + 8));
      a3 = addTap(a3, k, _mm256_loadu_pd(src + 12));
    }
    _mm256_storeu_pd(out + i, a0);
    _mm256_storeu_pd(out + i + 4, a1);
    _mm256_storeu_pd(out + i + 8, a2);
    _mm256_storeu_pd(out + i + 12, a3);
  }
  return i;
}

// convolveAcross over the active taps' rows, sixteen sums at a time.
__attribute__((target("avx2"))) std::size_t convolveAcrossLanes(const double* const* rows, double* out,
                                                                 std::size_t count, const ActiveTaps& taps) {
  const std::size_t n = taps.value.size();
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, a3 = a0;
    for (std::size_t t = 0; t < n; ++t) {
      const __m256d k = _mm256_set1_pd(taps.value[t]);
      const double* src = rows[taps.at[t]] + i;
      a0 = addTap(a0, k, _mm256_loadu_pd(src));
      a1 = addTap(a1, k, _mm256_loadu_pd(src + 4));
      a2 = addTap(a2, k, _mm256_loadu_pd(src + 8));
      a3 = addTap(a3, k, _mm256_loadu_pd(src + 12));
    }
    _mm256_storeu_pd(out + i, a0);
    _mm256_storeu_pd(out + i + 4, a1);
    _mm256_storeu_pd(out + i + 8, a2);
    _mm256_storeu_pd(out + i + 12, a3);
  }
  return i;
}

// The same sums for a known number of active taps, held in registers with the
// loop over them unrolled, and eight chains of four sums in flight: the
// conversions after every tap are long, so more chains keep the units busy.
// Tap t reads sources[t][i] (a shifted start in the row for the row pass, a
// ring row for the column pass).
constexpr std::size_t kChains = 8;
constexpr std::size_t kWide = 4 * kChains;

template <std::size_t N>
__attribute__((target("avx2"))) std::size_t convolveFixedLanes(const double* const* sources, double* out,
                                                               std::size_t count, const ActiveTaps& taps) {
  __m256d k[N];
  const double* src[N];
  for (std::size_t t = 0; t < N; ++t) {
    k[t] = _mm256_set1_pd(taps.value[t]);
    src[t] = sources[t];
  }
  std::size_t i = 0;
  for (; i + kWide <= count; i += kWide) {
    __m256d a[kChains];
    for (std::size_t j = 0; j < kChains; ++j) a[j] = _mm256_setzero_pd();
    for (std::size_t t = 0; t < N; ++t)
      for (std::size_t j = 0; j < kChains; ++j) a[j] = addTap(a[j], k[t], _mm256_loadu_pd(src[t] + i + 4 * j));
    for (std::size_t j = 0; j < kChains; ++j) _mm256_storeu_pd(out + i + 4 * j, a[j]);
  }
  return i;
}

bool cpuHasAvx512() {
  static const bool yes = __builtin_cpu_supports("avx512f");
  return yes;
}

// addTap on eight lanes. The explicitly rounded forms keep the compiler from
// fusing the product into the sum, which would round once instead of twice;
// the all-lanes masks spare the unset source operands of the unmasked forms.
__attribute__((target("avx512f"))) inline __m512d addTapWide(__m512d sum, __m512d tap, __m512d value) {
  constexpr __mmask8 all = 0xff;
  const __m512d product = _mm512_maskz_mul_round_pd(all, tap, value, _MM_FROUND_CUR_DIRECTION);
  const __m512d total = _mm512_maskz_add_round_pd(all, sum, product, _MM_FROUND_CUR_DIRECTION);
  return _mm512_maskz_cvtps_pd(all, _mm512_maskz_cvtpd_ps(all, total));
}

// convolveFixedLanes eight sums to a register: the conversions are as many
// instructions as on four lanes, so twice the pixels go through per step.
constexpr std::size_t kWider = 8 * kChains;

template <std::size_t N>
__attribute__((target("avx512f"))) std::size_t convolveFixedWideLanes(const double* const* sources, double* out,
                                                                      std::size_t count, const ActiveTaps& taps) {
  __m512d k[N];
  const double* src[N];
  for (std::size_t t = 0; t < N; ++t) {
    k[t] = _mm512_set1_pd(taps.value[t]);
    src[t] = sources[t];
  }
  std::size_t i = 0;
  for (; i + kWider <= count; i += kWider) {
    __m512d a[kChains];
    for (std::size_t j = 0; j < kChains; ++j) a[j] = _mm512_setzero_pd();
    for (std::size_t t = 0; t < N; ++t)
      for (std::size_t j = 0; j < kChains; ++j) a[j] = addTapWide(a[j], k[t], _mm512_loadu_pd(src[t] + i + 8 * j));
    for (std::size_t j = 0; j < kChains; ++j) _mm512_storeu_pd(out + i + 8 * j, a[j]);
  }
  return i;
}

template <std::size_t N>
std::size_t convolveFixed(const double* const* sources, double* out, std::size_t count, const ActiveTaps& taps) {
  std::size_t done = cpuHasAvx512() ? convolveFixedWideLanes<N>(sources, out, count, taps) : 0;
  const double* rest[N];
  for (std::size_t t = 0; t < N; ++t) rest[t] = sources[t] + done;
  return done + convolveFixedLanes<N>(rest, out + done, count - done, taps);
}

// convolveFixed for the common tap counts, tap t reading first(t)[i];
// returns how many were done (none for other counts).
template <class First>
std::size_t convolveKnownLanes(First first, double* out, std::size_t count, const ActiveTaps& taps) {
  constexpr std::size_t kMost = 9;
  const std::size_t n = taps.value.size();
  if (n > kMost) return 0;
  const double* sources[kMost];
  for (std::size_t t = 0; t < n; ++t) sources[t] = first(t);
  switch (n) {
    case 3: return convolveFixed<3>(sources, out, count, taps);
    case 5: return convolveFixed<5>(sources, out, count, taps);
    case 7: return convolveFixed<7>(sources, out, count, taps);
    case 9: return convolveFixed<9>(sources, out, count, taps);
    default: return 0;
  }
}

// One row of the row pass: the first and last c entries 0, the inner ones the float sums.
void convolveRow(const double* in, double* out, std::size_t w, const std::vector<float>& taps,
                 const ActiveTaps& active) {
  const std::size_t len = taps.size();
  const std::size_t c = len / 2;
  const std::size_t inner = w > 2 * c ? w - 2 * c : 0;
  if (inner == 0) {  // a kernel longer than the row leaves it 0
    std::fill(out, out + w, 0.0);
    return;
  }
  std::fill(out, out + c, 0.0);
  std::fill(out + c + inner, out + w, 0.0);
  std::size_t done = 0;
  if (cpuHasAvx2()) {
    done = convolveKnownLanes([&](std::size_t t) { return in + active.at[t]; }, out + c, inner, active);
    done += convolveLineLanes(in + done, out + c + done, inner - done, active);
  }
  convolveLine(in + done, out + c + done, inner - done, taps.data(), len);
}

// The row pass then the column pass, as convolveRows into a temporary image and
// convolveColumns of it would give them (the row sums are floats, held as the
// doubles the temporary image would hold), with only a ring of kernel-height
// row-pass rows; the
// column pass writes straight into the output. Output row y needs row-pass
// rows y - c ... y + c, and row y + c is made before row y is written, so the
// output may be the source itself.
void smoothSeparable(const double* src, double* dst, std::size_t w, std::size_t h, const std::vector<float>& kernel) {
  if (kernel.size() % 2 == 0) fatal("Kernel width must be odd");
  const std::size_t len = kernel.size();
  const std::size_t c = len / 2;
  if (w == 0 || h == 0) return;
  if (h <= 2 * c) {
    std::fill(dst, dst + w * h, 0.0);
    return;
  }
  const std::vector<float> taps(kernel.rbegin(), kernel.rend());
  const ActiveTaps active(taps);
  const bool lanes = cpuHasAvx2();
  std::vector<double> ring(len * w);
  auto ringRow = [&](std::size_t y) { return ring.data() + (y % len) * w; };
  for (std::size_t y = 0; y < len - 1; ++y) convolveRow(src + y * w, ringRow(y), w, taps, active);
  std::vector<const double*> rows(len);
  for (std::size_t y = 0; y < h; ++y) {
    double* out = dst + y * w;
    if (y < c || y + c >= h) {
      std::fill(out, out + w, 0.0);
      continue;
    }
    convolveRow(src + (y + c) * w, ringRow(y + c), w, taps, active);
    for (std::size_t m = 0; m < len; ++m) rows[m] = ringRow(y - c + m);
    std::size_t done = 0;
    if (lanes) {
      done = convolveKnownLanes([&](std::size_t t) { return rows[active.at[t]]; }, out, w, active);
      for (std::size_t m = 0; m < len; ++m) rows[m] += done;
      const std::size_t more = convolveAcrossLanes(rows.data(), out + done, w - done, active);
      for (std::size_t m = 0; m < len; ++m) rows[m] += more;
      done += more;
    }
    if (done < w) convolveAcross(rows.data(), out + done, w - done, taps.data(), len);
  }
}

}  // namespace

template <class T>
void Image<T>::binomialSmoothing(int width, const Image* source) requires std::same_as<T, double> {
  if (width <= 1) return;
  const unsigned n = static_cast<unsigned>(width) & ~1u;
  const std::vector<float> kernel = binomialKernel(n);
  const Image& src = source ? *source : *this;
  resize(src.width_, src.height_);
  smoothSeparable(src.pixels_.get(), pixels_.get(), width_, height_, kernel);
}

template <class T>
void Image<T>::convolveRows(const Image& source, const std::vector<float>& kernel) requires std::same_as<T, double> {
  if (kernel.size() % 2 == 0) fatal("Kernel width must be odd");
  if (&source == this) {
    const Image copy(source);
    convolveRows(copy, kernel);
    return;
  }
  resize(source.width_, source.height_);
  const std::size_t len = kernel.size();
  const std::size_t c = len / 2;
  const std::size_t w = width_;
  // A kernel longer than the row leaves the whole row 0.
  const std::size_t inner = w > 2 * c ? w - 2 * c : 0;
  std::vector<float> sum(inner);
  for (std::size_t y = 0; y < height_; ++y) {
    const double* in = source.pixels_.get() + y * w;
    double* out = pixels_.get() + y * w;
    std::fill(sum.begin(), sum.end(), 0.0f);
    for (std::size_t m = 0; m < len && inner; ++m) {
      const float tap = kernel[len - 1 - m];
      if (tap != 0.0f) accumulate(sum.data(), in + m, inner, tap);
    }
    std::fill(out, out + w, 0.0);
    for (std::size_t j = 0; j < inner; ++j) out[c + j] = sum[j];
  }
}

template <class T>
void Image<T>::convolveColumns(const Image& source, const std::vector<float>& kernel)
  requires std::same_as<T, double> {
  if (kernel.size() % 2 == 0) fatal("Kernel width must be odd");
  if (&source == this) {
    const Image copy(source);
    convolveColumns(copy, kernel);
    return;
  }
  resize(source.width_, source.height_);
  const std::size_t len = kernel.size();
  const std::size_t c = len / 2;
  const std::size_t w = width_;
  const std::size_t h = height_;
  std::vector<float> sum(w);
  for (std::size_t y = 0; y < h; ++y) {
    double* out = pixels_.get() + y * w;
    if (y < c || y + c >= h) {
      std::fill(out, out + w, 0.0);
      continue;
    }
    std::fill(sum.begin(), sum.end(), 0.0f);
    for (std::size_t m = 0; m < len; ++m) {
      const float tap = kernel[len - 1 - m];
      if (tap != 0.0f) accumulate(sum.data(), source.pixels_.get() + (y - c + m) * w, w, tap);
    }
    for (std::size_t x = 0; x < w; ++x) out[x] = sum[x];
  }
}

// ---- Image<unsigned> ----

template <class T>
void Image<T>::binarize(T value) requires std::same_as<T, unsigned> {
  for (unsigned i = 0; i < numberPixels_; ++i) pixels_[i] = pixels_[i] == value ? 1u : nullvalue_;
}

template <class T>
void Image<T>::fill(T value) requires std::same_as<T, unsigned> {
  std::fill(pixels_.get(), pixels_.get() + numberPixels_, value);
}

template <class T>
void Image<T>::drawCircle(const PixLoc& centre, double radius, T value) requires std::same_as<T, unsigned> {
  if (!(radius >= 0)) return;
  auto put = [&](std::int64_t x, std::int64_t y) {
    if (x >= 0 && y >= 0 && x < std::int64_t(width_) && y < std::int64_t(height_))
      pixels_[std::size_t(y) * width_ + std::size_t(x)] = value;
  };
  const std::int64_t cx = centre.x;
  const std::int64_t cy = centre.y;
  if (radius == 0) {
    put(cx, cy);
    return;
  }
  for (std::int64_t b = 0; double(b) <= radius; ++b) {
    const std::int64_t d = static_cast<std::int64_t>(std::floor(radius * std::cos(std::asin(double(b) / radius)) + 0.5));
    put(cx + d, cy + b);
    put(cx - d, cy + b);
    put(cx + d, cy - b);
    put(cx - d, cy - b);
  }
}

template class Image<unsigned>;
template class Image<double>;

}  // namespace solarimage
