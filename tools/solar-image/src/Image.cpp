#include "Image.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <utility>

#include "FitsFile.hpp"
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

[[noreturn]] void fatal(const char* message) {
  std::cerr << message << std::endl;
  std::exit(1);
}

bool validFraction(double p) { return p >= 0.0 && p <= 1.0; }

}  // namespace

template <class T>
Image<T>::Image(unsigned width, unsigned height)
    : width_(width), height_(height), numberPixels_(checkedCount(width, height)) {
  if (numberPixels_ != 0) pixels_.reset(new T[numberPixels_]);
}

template <class T>
Image<T>::Image(const Image& other)
    : width_(other.width_), height_(other.height_), numberPixels_(other.numberPixels_), nullvalue_(other.nullvalue_) {
  if (numberPixels_ != 0) {
    pixels_.reset(new T[numberPixels_]);
    std::copy(other.pixels_.get(), other.pixels_.get() + numberPixels_, pixels_.get());
  }
}

template <class T>
Image<T>& Image<T>::operator=(const Image& other) {
  if (this == &other) return *this;
  std::unique_ptr<T[]> copy;
  if (other.numberPixels_ != 0) {
    copy.reset(new T[other.numberPixels_]);
    std::copy(other.pixels_.get(), other.pixels_.get() + other.numberPixels_, copy.get());
  }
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

template <class T>
T Image<T>::interpolate(const CartesianCoordinate<double>& c) const {
  return interpolate(static_cast<float>(c.x), static_cast<float>(c.y));
}

template <class T>
T Image<T>::interpolate(float x, float y) const {
  if (numberPixels_ == 0) return nullvalue_;
  // Upper bounds in double rounded to float; never below 0 for a one-pixel side.
  const float maxX = static_cast<float>(std::max(0.0, double(width_) - 1.001));
  const float maxY = static_cast<float>(std::max(0.0, double(height_) - 1.001));
  x = x < 0.0f ? 0.0f : (x <= maxX ? x : maxX);  // NaN takes the upper bound
  y = y < 0.0f ? 0.0f : (y <= maxY ? y : maxY);
  const unsigned ix = static_cast<unsigned>(x);
  const unsigned iy = static_cast<unsigned>(y);
  const double fx = static_cast<float>(x - static_cast<float>(ix));
  const double fy = static_cast<float>(y - static_cast<float>(iy));
  double result = 0.0;
  // A neighbour with weight 0 adds nothing, so an infinite null there cannot make NaN.
  auto add = [&](double weight, unsigned px, unsigned py) {
    if (weight != 0.0) result += weight * static_cast<double>(pixel(px, py));
  };
  add((1.0 - fy) * (1.0 - fx), ix, iy);
  add((1.0 - fy) * fx, ix + 1, iy);
  add(fy * (1.0 - fx), ix, iy + 1);
  add(fy * fx, ix + 1, iy + 1);
  if constexpr (std::is_same_v<T, unsigned>) {
    if (!(result >= 0.0)) return 0;
    if (result >= 4294967295.0) return std::numeric_limits<unsigned>::max();
    return static_cast<unsigned>(result);
  } else {
    return static_cast<T>(result);
  }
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
    pixels_.reset(count ? new T[count] : nullptr);
    numberPixels_ = count;
  }
}

template <class T>
void Image<T>::transform(const RealPixLoc& centre, double angle, const RealPixLoc& shift, double scale,
                         const Image* source) {
  const Image& src = source ? *source : *this;
  const unsigned w = src.width_;
  const unsigned h = src.height_;
  std::unique_ptr<T[]> out(src.numberPixels_ ? new T[src.numberPixels_] : nullptr);
  if (scale == 0.0) {
    std::fill(out.get(), out.get() + src.numberPixels_, nullvalue_);
  } else {
    const double radians = -angle * 0.017453292519943295;
    const double c = std::cos(radians) / scale;
    const double s = std::sin(radians) / scale;
    for (unsigned y = 0; y < h; ++y) {
      const double dy = double(y) - centre.y - shift.y;
      T* row = out.get() + std::size_t(y) * w;
      for (unsigned x = 0; x < w; ++x) {
        const double dx = double(x) - centre.x - shift.x;
        const double X = dx * c - dy * s + centre.x;
        const double Y = dx * s + dy * c + centre.y;
        row[x] = (X >= 0.0 && X < w && Y >= 0.0 && Y < h)
                     ? src.interpolate(static_cast<float>(X), static_cast<float>(Y))
                     : nullvalue_;
      }
    }
  }
  width_ = w;
  height_ = h;
  numberPixels_ = src.numberPixels_;
  pixels_ = std::move(out);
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

// Non-null pixels with their NaNs left out but counted: NaN ranks last, so
// a rank among the NaNs is NaN and every other rank is selected among numbers.
struct RankedValues {
  std::vector<double> numbers;
  std::size_t nans = 0;

  RankedValues(const double* pixels, unsigned count, double null) {
    numbers.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
      const double v = pixels[i];
      if (v == null) continue;
      if (std::isnan(v)) ++nans;
      else numbers.push_back(v);
    }
  }
  bool empty() const { return numbers.empty() && nans == 0; }
  double at(double p) {
    const std::size_t n = numbers.size() + nans;
    const auto k = static_cast<std::size_t>(static_cast<double>(n - 1) * p);
    if (k >= numbers.size()) return std::numeric_limits<double>::quiet_NaN();
    std::nth_element(numbers.begin(), numbers.begin() + static_cast<std::ptrdiff_t>(k), numbers.end());
    return numbers[k];
  }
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

template <class T>
void Image<T>::binomialSmoothing(int width, const Image* source) requires std::same_as<T, double> {
  if (width <= 1) return;
  const unsigned n = static_cast<unsigned>(width) & ~1u;
  const std::vector<float> kernel = binomialKernel(n);
  Image rows;
  rows.convolveRows(source ? *source : *this, kernel);
  convolveColumns(rows, kernel);
}

// Both passes keep a single-precision running sum per output pixel, adding
// the taps in kernel order with each product and addition formed in double.
// Summing tap by tap over a whole row gives the same roundings as summing
// pixel by pixel, and lets the compiler vectorise. Taps that are 0 add
// nothing (the far tail of a wide kernel next to an infinite null).
namespace {

inline void accumulate(float* sum, const double* src, std::size_t count, float tap) {
  const double k = tap;
  for (std::size_t i = 0; i < count; ++i) sum[i] = static_cast<float>(double(sum[i]) + k * src[i]);
}

}  // namespace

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
