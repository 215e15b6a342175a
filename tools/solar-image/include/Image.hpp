#pragma once
// 2-D pixel array under every image of the library: width, height, a row-major
// buffer (pixel (x, y) is element y * width + x) and a null value that marks
// undefined pixels. Instances: Image<unsigned> (labels, null 4294967295) and
// Image<double> (intensities, null +infinity).
//
// Derived classes that override one interpolate overload should bring the
// other back with `using Image<T>::interpolate;`.

#include <concepts>
#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Coordinates.hpp"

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
  std::unique_ptr<T[]> pixels_;
  T nullvalue_ = defaultNull();
};

extern template class Image<unsigned>;
extern template class Image<double>;

// Taps of the binomial kernel of order n (n + 1 taps, C(n, j) / 2^n), without overflow for large n.
std::vector<float> binomialKernel(unsigned n);

}  // namespace solarimage
