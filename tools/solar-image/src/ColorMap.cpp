#include "ColorMap.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <unordered_map>
#include <utility>

#include "SolarEphemeris.hpp"

ColorMap::ColorMap(unsigned width, unsigned height) : SunImage<unsigned>(width, height) { nullvalue_ = 0; }

ColorMap::ColorMap(const SunImage<unsigned>& image) : SunImage<unsigned>(image) { nullvalue_ = 0; }

ColorMap::~ColorMap() = default;

unsigned ColorMap::interpolate(float x, float y) const
{
  if (width_ == 0 || height_ == 0) return nullvalue_;
  const float upX = static_cast<float>(double(width_) - 1.001);
  const float upY = static_cast<float>(double(height_) - 1.001);
  auto clamp = [](float v, float up) {
    if (std::isnan(v)) return up;
    if (v < 0) v = 0;
    if (v > up) v = up;
    return v < 0 ? 0.0f : v;  // a one-pixel axis has a negative upper bound
  };
  x = clamp(x, upX);
  y = clamp(y, upY);
  const unsigned ix = static_cast<unsigned>(x);
  const unsigned iy = static_cast<unsigned>(y);
  const float fx = x - ix;
  const float fy = y - iy;
  const unsigned ix1 = std::min(ix + 1, width_ - 1);
  const unsigned iy1 = std::min(iy + 1, height_ - 1);

  const unsigned colors[4] = {pixel(ix, iy), pixel(ix1, iy), pixel(ix, iy1), pixel(ix1, iy1)};
  float weights[4] = {(1 - fy) * (1 - fx), (1 - fy) * fx, fy * (1 - fx), fy * fx};
  // Each colour's weight gathers on its first occurrence.
  for (int a = 0; a < 4; ++a) {
    for (int b = a + 1; b < 4; ++b) {
      if (colors[b] == colors[a]) {
        weights[a] += weights[b];
        weights[b] = 0;
      }
    }
  }
  int best = 0;
  for (int a = 1; a < 4; ++a) {
    if (weights[a] > weights[best]) best = a;
  }
  return colors[best];
}

void ColorMap::loadHeaderFields()
{
  loadObserverGeometry();
  if (header.has("RSUN_OBS")) wcs.setSunRadius(header.get<double>("RSUN_OBS") / wcs.cdelt1);
  else if (header.has("R_SUN")) wcs.setSunRadius(header.get<double>("R_SUN"));
  else noSunRadius();
  if (header.has("RSUN_REF")) wcs.setSunRadiusMm(header.get<double>("RSUN_REF") / 1000000.0);
}

void ColorMap::storeHeaderFields()
{
  header.set("CRPIX1", wcs.sunCenter.x + 1);
  header.set("CRPIX2", wcs.sunCenter.y + 1);
  header.set("CTYPE1", wcs.ctype1);
  header.set("CTYPE2", wcs.ctype2);
  header.set("CDELT1", wcs.cdelt1);
  header.set("CDELT2", wcs.cdelt2);
  header.set("CUNIT1", wcs.cunit1);
  header.set("CUNIT2", wcs.cunit2);
  header.set("HGLT_OBS", wcs.b0 * kRadiansToDegrees, "[deg]");
  header.set("HGLN_OBS", wcs.hglnObs * kRadiansToDegrees, "[deg]");
  header.set("CRLN_OBS", wcs.crlnObs * kRadiansToDegrees, "[deg]");
  header.set("DSUN_OBS", wcs.dsunObs * 1000000.0, "[m]");
  header.set("CD1_1", wcs.cd11);
  header.set("CD1_2", wcs.cd12);
  header.set("CD2_1", wcs.cd21);
  header.set("CD2_2", wcs.cd22);
  header.set("DATE_OBS", wcs.dateObs);
  header.set("RSUN_OBS", wcs.sunRadius * wcs.cdelt1, "[arcsec]");
  header.set("RSUN_REF", wcs.sunRadiusMm * 1000000.0, "[m]");
}

std::vector<std::size_t> ColorMap::discOffsets(double radius) const
{
  std::vector<std::size_t> offsets;
  if (!(radius >= 1)) return offsets;
  const long n = static_cast<long>(std::floor(radius));
  const long w = width_;
  for (long dx = 1; dx <= n; ++dx) offsets.push_back(static_cast<std::size_t>(dx));
  for (long dx = -n; dx <= n; ++dx) {
    for (long dy = 1; dy <= n; ++dy) {
      if (std::sqrt(double(dx * dx + dy * dy)) <= radius) offsets.push_back(static_cast<std::size_t>(dx + dy * w));
    }
  }
  return offsets;
}

void ColorMap::erode(double radius, unsigned color)
{
  if (width_ < 3 || height_ < 3) return;
  const std::vector<std::size_t> offsets = discOffsets(radius);
  const unsigned* src = pixels_.get();
  PixelBuffer<unsigned> out = allocatePixels<unsigned>(numberPixels_);
  std::copy(src, src + numberPixels_, out.get());
  const std::size_t n = numberPixels_;
  const std::size_t w = width_;
  for (std::size_t y = 1; y + 1 < height_; ++y) {
    for (std::size_t x = 1; x + 1 < w; ++x) {
      const std::size_t i = y * w + x;
      const unsigned v = src[i];
      if (v == color) continue;
      if (src[i - 1] != color && src[i + 1] != color && src[i - w] != color && src[i + w] != color) continue;
      for (std::size_t o : offsets) {
        if (i + o < n) out[i + o] = v;
        if (o <= i) out[i - o] = v;
      }
    }
  }
  pixels_ = std::move(out);
}

void ColorMap::dilate(double radius, unsigned color)
{
  if (width_ < 3 || height_ < 3) return;
  const std::vector<std::size_t> offsets = discOffsets(radius);
  const unsigned* src = pixels_.get();
  PixelBuffer<unsigned> out = allocatePixels<unsigned>(numberPixels_);
  std::copy(src, src + numberPixels_, out.get());
  const std::size_t n = numberPixels_;
  const std::size_t w = width_;
  for (std::size_t y = 1; y + 1 < height_; ++y) {
    for (std::size_t x = 1; x + 1 < w; ++x) {
      const std::size_t i = y * w + x;
      const unsigned v = src[i];
      if (v == color) continue;
      if (src[i - 1] == v && src[i + 1] == v && src[i - w] == v && src[i + w] == v) continue;
      out[i] = color;
      for (std::size_t o : offsets) {
        if (i + o < n) out[i + o] = color;
        if (o <= i) out[i - o] = color;
      }
    }
  }
  pixels_ = std::move(out);
}

std::vector<HCC> ColorMap::diskElement(double radius) const
{
  std::vector<HCC> element;
  const double cx = wcs.sunCenter.x;
  const double cy = wcs.sunCenter.y;
  for (double a = -radius; a <= radius; a += 1) {
    element.push_back(pixelToHCC(RealPixLoc(cx + std::sqrt(radius * radius - a * a), cy + a)));
  }
  return element;
}

std::vector<PixLoc> ColorMap::diskNeighbourhood(const PixLoc& centre, const std::vector<HCC>& element) const
{
  std::vector<PixLoc> result;
  const HGS g = pixelToHGS(RealPixLoc(centre.x, centre.y));
  if (g.isNull()) return result;
  const double cosLon = std::cos(g.longitude);
  const double sinLon = std::sin(g.longitude);
  const double cosLat = std::cos(g.latitude);
  const double sinLat = std::sin(g.latitude);
  for (const HCC& e : element) {
    const double l = e.z * cosLat - e.y * sinLat;
    const double y = e.y * cosLat + e.z * sinLat;
    const double z = l * cosLon - e.x * sinLon;
    const RealPixLoc right = hccToPixel(HCC(e.x * cosLon + l * sinLon, y, z));
    const RealPixLoc left = hccToPixel(HCC(-e.x * cosLon + l * sinLon, y, l * cosLon + e.x * sinLon));
    // A row end that misses the Sun has no pixel (NaN would round to garbage).
    if (left.isNull() || right.isNull()) continue;
    const double row = std::round(left.y);
    if (!(row >= 0 && row < height_)) continue;
    const double from = std::max(std::round(left.x), 0.0);
    const double to = std::min(std::round(right.x), double(width_) - 1);
    for (double x = from; x <= to; x += 1) result.emplace_back(static_cast<unsigned>(x), static_cast<unsigned>(row));
  }
  return result;
}

template <class Qualifies, class Paint>
void ColorMap::onDisk(double radius, Qualifies qualifies, Paint paint)
{
  if (numberPixels_ == 0) return;
  const std::vector<HCC> element = diskElement(radius);
  const double savedCos = wcs.cosB0;
  const double savedSin = wcs.sinB0;
  wcs.cosB0 = 1;
  wcs.sinB0 = 0;

  std::unique_ptr<unsigned[]> copy(new unsigned[numberPixels_]);
  std::copy(pixels_.get(), pixels_.get() + numberPixels_, copy.get());
  const unsigned* src = copy.get();
  const long w = width_;
  const long h = height_;
  const double cx = wcs.sunCenter.x;
  const double cy = wcs.sunCenter.y;
  const double r = wcs.sunRadius;
  // The disk may reach beyond the image (real EIT files do): clip the centres and
  // read only neighbours that exist.
  const double firstRow = std::max(std::ceil(cy - r), 0.0);
  const double lastRow = std::min(std::floor(cy + r), double(h - 1));
  for (double fy = firstRow; fy <= lastRow; fy += 1) {
    const long y = static_cast<long>(fy);
    const double g = std::sqrt(r * r - (fy - cy) * (fy - cy));
    const double firstCol = std::max(std::ceil(cx - g), 0.0);
    const double lastCol = std::min(std::floor(cx + g), double(w - 1));
    for (double fx = firstCol; fx <= lastCol; fx += 1) {
      const long x = static_cast<long>(fx);
      const std::size_t i = std::size_t(y) * w + x;
      const unsigned v = src[i];
      unsigned neighbours[4];
      int count = 0;
      if (x > 0) neighbours[count++] = src[i - 1];
      if (x + 1 < w) neighbours[count++] = src[i + 1];
      if (y > 0) neighbours[count++] = src[i - w];
      if (y + 1 < h) neighbours[count++] = src[i + w];
      if (!qualifies(v, neighbours, count)) continue;
      const unsigned value = paint(v);
      for (const PixLoc& p : diskNeighbourhood(PixLoc(x, y), element)) pixel(p) = value;
    }
  }
  wcs.cosB0 = savedCos;
  wcs.sinB0 = savedSin;
}

void ColorMap::erodeOnDisk(double radius, unsigned color)
{
  onDisk(
      radius,
      [color](unsigned v, const unsigned* n, int count) {
        return v != color && std::find(n, n + count, color) != n + count;
      },
      [](unsigned v) { return v; });
}

void ColorMap::dilateOnDisk(double radius, unsigned color)
{
  onDisk(
      radius,
      [color](unsigned v, const unsigned* n, int count) {
        return v == color && std::any_of(n, n + count, [color](unsigned c) { return c != color; });
      },
      [color](unsigned) { return color; });
}

namespace {

// A run of one colour along a row, [begin, end) in linear pixel indices.
// 32 bits suffice: a map has fewer than 2^32 pixels.
struct Run {
  unsigned begin;
  unsigned end;
};

// Union-find over runs whose root is always the run that comes first in raster
// order, so a component is known by the run holding its first pixel.
unsigned findRoot(std::vector<unsigned>& parent, unsigned a)
{
  unsigned root = a;
  while (parent[root] != root) root = parent[root];
  while (parent[a] != root) a = std::exchange(parent[a], root);
  return root;
}

void unite(std::vector<unsigned>& parent, unsigned a, unsigned b)
{
  a = findRoot(parent, a);
  b = findRoot(parent, b);
  if (a < b) parent[b] = a;
  else if (b < a) parent[a] = b;
}

}  // namespace

// The components that flood fills from each first pixel in raster order would
// give (same neighbours: the linear ones, so a row's last pixel touches the
// next row's first), found in two passes over runs instead of pixel by pixel.
unsigned ColorMap::colorizeConnectedComponents(unsigned color)
{
  const std::size_t w = width_;
  const std::size_t h = w ? numberPixels_ / w : 0;
  const unsigned* px = pixels_.get();
  std::vector<Run> runs;
  std::vector<unsigned> parent;
  std::size_t above = 0;  // first run of the row above
  for (std::size_t y = 0; y < h; ++y) {
    const std::size_t rowStart = y * w;
    const std::size_t rowEnd = rowStart + w;
    const std::size_t first = runs.size();
    std::size_t k = above;  // runs of the row above that may still overlap
    for (std::size_t i = rowStart; i < rowEnd;) {
      while (i < rowEnd && px[i] != color) ++i;
      if (i == rowEnd) break;
      const std::size_t begin = i;
      while (i < rowEnd && px[i] == color) ++i;
      const auto id = static_cast<unsigned>(runs.size());
      runs.push_back({static_cast<unsigned>(begin), static_cast<unsigned>(i)});
      parent.push_back(id);
      // Runs above overlapping columns [begin - w, i - w).
      while (k < first && runs[k].end <= begin - w) ++k;
      for (std::size_t j = k; j < first && runs[j].begin < i - w; ++j) unite(parent, static_cast<unsigned>(j), id);
      // The last pixel of the row above touches the first pixel of this row.
      if (begin == rowStart && y > 0 && first > above && runs[first - 1].end == rowStart)
        unite(parent, static_cast<unsigned>(first - 1), id);
    }
    above = first;
  }
  // Roots take the new colours in raster order of their first pixels.
  std::vector<unsigned> colour(runs.size());
  unsigned next = color;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const unsigned root = findRoot(parent, static_cast<unsigned>(r));
    colour[r] = root == r ? ++next : colour[root];
  }
  unsigned* out = pixels_.get();
  for (std::size_t r = 0; r < runs.size(); ++r) std::fill(out + runs[r].begin, out + runs[r].end, colour[r]);
  return next - color;
}

unsigned ColorMap::propagateColor(unsigned newColor, std::size_t seed)
{
  if (seed >= numberPixels_) return 0;
  const unsigned old = pixels_[seed];
  if (old == newColor) return 0;
  unsigned* px = pixels_.get();
  const std::size_t n = numberPixels_;
  const std::size_t w = width_;
  std::vector<std::size_t> stack{seed};
  unsigned changed = 0;
  while (!stack.empty()) {
    const std::size_t i = stack.back();
    stack.pop_back();
    if (px[i] != old) continue;
    px[i] = newColor;
    ++changed;
    if (i + 1 < n && px[i + 1] == old) stack.push_back(i + 1);
    if (i + w < n && px[i + w] == old) stack.push_back(i + w);
    if (i > 0 && px[i - 1] == old) stack.push_back(i - 1);
    if (i >= w && px[i - w] == old) stack.push_back(i - w);
  }
  return changed;
}

void ColorMap::removeSmallRegionsRawArea(double minimum)
{
  const double area = pixelArea();
  std::unordered_map<unsigned, double> areas;
  for (std::size_t i = 0; i < numberPixels_; ++i) {
    if (pixels_[i] != nullvalue_) areas[pixels_[i]] += area;
  }
  for (std::size_t i = 0; i < numberPixels_; ++i) {
    if (pixels_[i] != nullvalue_ && areas[pixels_[i]] < minimum) pixels_[i] = 0;
  }
}

void ColorMap::removeSmallRegions(double minimum)
{
  minimum *= realPixelArea(sunCenter());
  std::unordered_map<unsigned, double> areas;
  for (unsigned y = 0; y < height_; ++y) {
    for (unsigned x = 0; x < width_; ++x) {
      const unsigned c = pixel(x, y);
      if (c != nullvalue_) areas[c] += realPixelArea(RealPixLoc(x, y));
    }
  }
  for (std::size_t i = 0; i < numberPixels_; ++i) {
    if (pixels_[i] != nullvalue_ && areas[pixels_[i]] < minimum) pixels_[i] = 0;
  }
}
