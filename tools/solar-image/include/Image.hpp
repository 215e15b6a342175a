#pragma once
// 2-D pixel array under every image of the library: width, height, a row-major
// buffer (pixel (x, y) is element y * width + x) and a null value that marks
// undefined pixels. Instances: Image<unsigned> (labels, null 4294967295) and
// Image<double> (intensities, null +infinity).
//
// Derived classes that override one interpolate overload should bring the
// other back with `using Image<T>::interpolate;`.

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "Coordinates.hpp"
#include "PixelBuffer.hpp"

namespace solarimage {

class FitsFile;

template <class T>
class Image {
public:
  // Uninitialised pixels. Throws std::length_error when width * height does
  // not fit the 32-bit pixel count.
  explicit Image(unsigned width = 0, unsigned height = 0);
  Image(const Image& other);
  Image& operator=(const Image& other);
  // A moved-from image is left 0 x 0.
  Image(Image&& other) noexcept;
  Image& operator=(Image&& other) noexcept;
  virtual ~Image();

  unsigned width() const { return width_; }
  unsigned height() const { return height_; }
  unsigned numberPixels() const { return numberPixels_; }
  T nullvalue() const { return nullvalue_; }
  T* data() { return pixels_.get(); }
  const T* data() const { return pixels_.get(); }

  // No bounds check: callers stay inside the image.
  T& pixel(unsigned x, unsigned y) { return pixels_[std::size_t(y) * width_ + x]; }
  const T& pixel(unsigned x, unsigned y) const { return pixels_[std::size_t(y) * width_ + x]; }
  T& pixel(std::size_t index) { return pixels_[index]; }
  const T& pixel(std::size_t index) const { return pixels_[index]; }
  T& pixel(const PixLoc& p) { return pixel(p.x, p.y); }
  const T& pixel(const PixLoc& p) const { return pixel(p.x, p.y); }

  // Bilinear interpolation with the position clamped to [0, size - 1.001];
  // a neighbour whose weight is 0 does not take part. Null for an empty image.
  // Image-wide loops use BilinearSampler, the same rule without the call.
  virtual T interpolate(const CartesianCoordinate<double>& c) const;
  virtual T interpolate(float x, float y) const;

  virtual FitsFile& writeFits(FitsFile& file, int mode = 0, const std::string& name = "");
  virtual FitsFile& readFits(FitsFile& file);

  // Sets the sizes; a different pixel count gets a new uninitialised buffer.
  void resize(unsigned width, unsigned height);

  // Rotate by angle (degrees) and scale about centre, then shift; samples the
  // source (this image when null) with interpolate. Outside positions are null.
  void transform(const RealPixLoc& centre, double angle, const RealPixLoc& shift, double scale,
                 const Image* source = nullptr);

  // Operations of Image<double>; a non-null pixel is one that differs from the null value.
  void div(double value) requires std::same_as<T, double>;  // 0 ends the program
  void mul(double value) requires std::same_as<T, double>;
  void takeAbs() requires std::same_as<T, double>;
  void takeLog() requires std::same_as<T, double>;   // signed logarithm; 0 and NaN become null
  void takeSqrt() requires std::same_as<T, double>;  // signed square root
  void threshold(double min, double max) requires std::same_as<T, double>;
  double mean() const requires std::same_as<T, double>;  // 0 without non-null pixels
  // The order statistics give the null value when there is no non-null pixel;
  // a fraction outside [0, 1] or NaN ends the program.
  double median() const requires std::same_as<T, double>;
  double percentile(double fraction) const requires std::same_as<T, double>;
  std::vector<double> percentiles(const std::vector<double>& fractions) const requires std::same_as<T, double>;
  // Centre of the fullest histogram bin; non-finite values are skipped and the
  // histogram stays bounded by the pixel count.
  double mode(double binWidth = 0) const requires std::same_as<T, double>;
  void binomialSmoothing(int width, const Image* source = nullptr) requires std::same_as<T, double>;
  // One-dimensional convolution of source into this image; an even kernel ends the program.
  void convolveRows(const Image& source, const std::vector<float>& kernel) requires std::same_as<T, double>;
  void convolveColumns(const Image& source, const std::vector<float>& kernel) requires std::same_as<T, double>;

  // Operations of Image<unsigned>.
  void binarize(T value) requires std::same_as<T, unsigned>;  // value -> 1, else null
  void fill(T value) requires std::same_as<T, unsigned>;
  // Circle outline; pixels outside the image are not written.
  void drawCircle(const PixLoc& centre, double radius, T value) requires std::same_as<T, unsigned>;

  static constexpr T defaultNull() {
    if constexpr (std::is_floating_point_v<T>) return std::numeric_limits<T>::infinity();
    else return std::numeric_limits<T>::max();
  }

protected:
  // Non-null values copied into one list, reserved to the pixel count.
  std::vector<double> nonNullValues() const requires std::same_as<T, double>;

  unsigned width_ = 0;
  unsigned height_ = 0;
  unsigned numberPixels_ = 0;
  PixelBuffer<T> pixels_;
  T nullvalue_ = defaultNull();
};

// The bilinear rule of Image::interpolate for one image, inline, with the
// clamp bounds and neighbour steps worked out once. It reads the image's
// pixels as they are at each call.
template <class T>
class BilinearSampler {
public:
  explicit BilinearSampler(const Image<T>& image)
      : pixels_(image.data()),
        width_(image.width()),
        // A one-pixel axis has no second neighbour; its weight is 0 there.
        stepX_(image.width() > 1 ? 1 : 0),
        stepY_(image.height() > 1 ? image.width() : 0),
        // Upper bounds in double rounded to float; never below 0 for a one-pixel side.
        maxX_(static_cast<float>(std::max(0.0, double(image.width()) - 1.001))),
        maxY_(static_cast<float>(std::max(0.0, double(image.height()) - 1.001))),
        null_(image.nullvalue()) {}

  T operator()(float x, float y) const { return pixels_ ? sampleNonEmpty(x, y) : null_; }

  // The same for an image known to have pixels: no branch, so loops over
  // many positions can vectorise.
  T sampleNonEmpty(float x, float y) const {
    x = x < 0.0f ? 0.0f : (x <= maxX_ ? x : maxX_);  // NaN takes the upper bound
    y = y < 0.0f ? 0.0f : (y <= maxY_ ? y : maxY_);
    const unsigned ix = static_cast<unsigned>(x);
    const unsigned iy = static_cast<unsigned>(y);
    const double fx = static_cast<float>(x - static_cast<float>(ix));
    const double fy = static_cast<float>(y - static_cast<float>(iy));
    const T* p = pixels_ + std::size_t(iy) * width_ + ix;
    double result = 0.0;
    result += term((1.0 - fy) * (1.0 - fx), p[0]);
    result += term((1.0 - fy) * fx, p[stepX_]);
    result += term(fy * (1.0 - fx), p[stepY_]);
    result += term(fy * fx, p[stepY_ + stepX_]);
    if constexpr (std::is_same_v<T, unsigned>) {
      if (!(result >= 0.0)) return 0;
      if (result >= 4294967295.0) return std::numeric_limits<unsigned>::max();
      return static_cast<unsigned>(result);
    } else {
      return static_cast<T>(result);
    }
  }

  // out[i] = (*this)(xs[i], ys[i]) for i < count, four at a time where the CPU can gather.
  void sampleMany(const float* xs, const float* ys, T* out, std::size_t count) const;

private:
  template <class U>
  friend class Image;  // its resampling reads the layout below
  std::size_t sampleManyWide(const float* xs, const float* ys, T* out, std::size_t count) const;

  // A neighbour of weight 0 adds -0.0, which leaves every sum as it is, so
  // an infinite null there cannot make NaN, and the choice needs no branch.
  // The product is formed either way so that the choice is a plain select.
  static double term(double weight, T value) {
    const double product = weight * static_cast<double>(value);
    return weight != 0.0 ? product : -0.0;
  }

  const T* pixels_;
  std::size_t width_;
  std::size_t stepX_;
  std::size_t stepY_;
  float maxX_;
  float maxY_;
  T null_;
};

extern template class Image<unsigned>;
extern template class Image<double>;
extern template class BilinearSampler<unsigned>;
extern template class BilinearSampler<double>;

// Taps of the binomial kernel of order n (n + 1 taps, C(n, j) / 2^n), without overflow for large n.
std::vector<float> binomialKernel(unsigned n);

}  // namespace solarimage
