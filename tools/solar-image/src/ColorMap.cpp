#include "ColorMap.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <unordered_map>
#include <utility>

#include "SolarEphemeris.hpp"

namespace solarimage {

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
  storeObserverGeometry(AxisUnits::store, UnitComments::write);
  header.set("DATE_OBS", wcs.dateObs);
  header.set("RSUN_OBS", wcs.sunRadius * wcs.cdelt1, "[arcsec]");
  header.set("RSUN_REF", wcs.sunRadiusMm * 1000000.0, "[m]");
}

namespace {

// The flat disc as sorted, disjoint runs [first, last] of signed linear offsets
// from a centre. Offsets are linear, so a disc crossing the left or right
// border continues on the neighbouring row; a write lands wherever centre +
// offset lies inside the map.
struct FlatDisc {
  std::vector<std::pair<long long, long long>> runs;
  long long largest() const { return runs.empty() ? 0 : runs.back().second; }
  // Every offset that can land, with or without the centre itself.
  bool coversAll(long long n) const {
    return runs.size() == 1 && runs[0].first == -(n - 1) && runs[0].second == n - 1;
  }
  bool coversAllButCentre(long long n) const {
    return runs.size() == 2 && runs[0] == std::pair<long long, long long>(-(n - 1), -1) &&
           runs[1] == std::pair<long long, long long>(1, n - 1);
  }
};

bool inDisc(long long dx, long long dy, double radius) { return std::sqrt(double(dx * dx + dy * dy)) <= radius; }

// For r >= 1: (dx, 0) for dx = 1 .. floor(r), and (dx, dy) for dy = 1 .. floor(r)
// with |dx| <= floor(r) inside the disc, each as +(dx + dy w) and -(dx + dy w).
FlatDisc flatDisc(double radius, long long w, long long h, bool withCentre) {
  const long long n = w * h;
  std::vector<std::pair<long long, long long>> magnitudes;
  if (radius >= 1) {
    // No offset of n or more lands, and from the grid's diagonal w x h on the
    // disc holds every smaller one (0 too, as dx = -w on the next row): a larger
    // radius, up to infinity, changes nothing.
    radius = std::min(radius, std::sqrt(double(w) * double(w) + double(h) * double(h)));
    const long long r = static_cast<long long>(std::floor(radius));
    magnitudes.emplace_back(1, r);
    long long reachX = r;
    for (long long dy = 1; dy <= r && dy * w - r < n; ++dy) {
      while (!inDisc(reachX, dy, radius)) --reachX;  // (0, dy) is always inside
      const long long middle = dy * w;
      magnitudes.emplace_back(std::max(middle - reachX, 0LL), middle + reachX);
    }
  }
  if (withCentre) magnitudes.emplace_back(0, 0);

  std::vector<std::pair<long long, long long>> runs;
  for (auto [first, last] : magnitudes) {
    last = std::min(last, n - 1);
    if (first > last) continue;
    runs.emplace_back(first, last);
    runs.emplace_back(-last, -first);
  }
  std::sort(runs.begin(), runs.end());
  FlatDisc disc;
  for (const auto& run : runs) {
    if (!disc.runs.empty() && run.first <= disc.runs.back().second + 1)
      disc.runs.back().second = std::max(disc.runs.back().second, run.second);
    else
      disc.runs.push_back(run);
  }
  return disc;
}

struct Erosion {
  static constexpr bool paintsCentre = false;
  static bool qualifies(unsigned v, unsigned left, unsigned right, unsigned up, unsigned down, unsigned c) {
    return v != c && ((left == c) | (right == c) | (up == c) | (down == c));
  }
  static unsigned paint(unsigned v, unsigned) { return v; }
};

struct Dilation {
  static constexpr bool paintsCentre = true;
  static bool qualifies(unsigned v, unsigned left, unsigned right, unsigned up, unsigned down, unsigned c) {
    return v != c && !((left == v) & (right == v) & (up == v) & (down == v));
  }
  static unsigned paint(unsigned, unsigned c) { return c; }
};

}  // namespace

// Centres are the pixels off the outermost ring, in raster order; their tests
// read the original pixels, kept in a ring of rows that are copied before any
// write can reach them, so the writes go straight into the map.
template <class Operation>
void ColorMap::flatMorphology(double radius, unsigned color)
{
  if (width_ < 3 || height_ < 3) return;
  const long long w = width_;
  const long long h = height_;
  const long long n = numberPixels_;
  const FlatDisc disc = flatDisc(radius, w, h, Operation::paintsCentre);
  if (disc.runs.empty()) return;
  unsigned* px = pixels_.get();
  auto qualifiesAt = [&](const unsigned* up, const unsigned* row, const unsigned* down, long long x) {
    return Operation::qualifies(row[x], row[x - 1], row[x + 1], up[x], down[x], color);
  };

  if (disc.coversAll(n) || disc.coversAllButCentre(n)) {
    // Every centre paints the whole map (but perhaps itself): only the last two
    // qualifying centres leave a trace. Nothing is written until they are known.
    long long last = -1, beforeLast = -1;
    for (long long y = 1; y + 1 < h; ++y) {
      const unsigned* row = px + y * w;
      for (long long x = 1; x + 1 < w; ++x) {
        if (!qualifiesAt(row - w, row, row + w, x)) continue;
        beforeLast = last;
        last = y * w + x;
      }
    }
    if (last < 0) return;
    const unsigned lastPaint = Operation::paint(px[last], color);
    const unsigned ownPixel = beforeLast >= 0 ? Operation::paint(px[beforeLast], color) : px[last];
    std::fill(px, px + n, lastPaint);
    if (disc.coversAllButCentre(n)) px[last] = ownPixel;
    return;
  }

  const long long smallest = disc.runs.front().first;
  const long long largest = disc.largest();
  // Rows below a centre that its writes can reach; their originals must be saved first.
  const long long ahead = std::max(1LL, (w - 2 + largest) / w);
  const long long ringRows = std::min(h, ahead + 2);
  std::vector<unsigned> ring(static_cast<std::size_t>(ringRows * w));
  auto original = [&](long long row) { return ring.data() + (row % ringRows) * w; };
  long long savedThrough = -1;
  std::vector<unsigned char> qualifying(static_cast<std::size_t>(w), 0);

  for (long long y = 1; y + 1 < h; ++y) {
    for (const long long through = std::min(y + ahead, h - 1); savedThrough < through;) {
      ++savedThrough;
      std::copy(px + savedThrough * w, px + (savedThrough + 1) * w, original(savedThrough));
    }
    const unsigned* up = original(y - 1);
    const unsigned* row = original(y);
    const unsigned* down = original(y + 1);
    for (long long x = 1; x + 1 < w; ++x) qualifying[x] = qualifiesAt(up, row, down, x);

    const long long rowStart = y * w;
    const bool interior = rowStart + 1 + smallest >= 0 && rowStart + w - 2 + largest < n;
    const unsigned char* flags = qualifying.data();
    const unsigned char* end = flags + (w - 1);
    for (const unsigned char* at = flags + 1;; ++at) {
      at = static_cast<const unsigned char*>(std::memchr(at, 1, static_cast<std::size_t>(end - at)));
      if (!at) break;
      // Neighbouring centres that paint the same value come one after the other
      // in raster order: their discs are painted as one.
      const long long x = at - flags;
      const unsigned value = Operation::paint(row[x], color);
      long long lastX = x;
      while (flags[lastX + 1] && Operation::paint(row[lastX + 1], color) == value) ++lastX;
      at = flags + lastX;
      const long long i = rowStart + x;
      const long long j = rowStart + lastX;
      if (interior) {
        for (const auto& [first, last] : disc.runs) std::fill(px + i + first, px + j + last + 1, value);
      } else {
        for (const auto& [first, last] : disc.runs) {
          const long long from = std::max(i + first, 0LL);
          const long long to = std::min(j + last, n - 1);
          if (from <= to) std::fill(px + from, px + to + 1, value);
        }
      }
    }
  }
}

void ColorMap::erode(double radius, unsigned color) { flatMorphology<Erosion>(radius, color); }

void ColorMap::dilate(double radius, unsigned color) { flatMorphology<Dilation>(radius, color); }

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

// The element's points lie radius pixels from the disk centre, at least
// radius x the smaller singular value of CD arcseconds away, so one of their two
// angles is at least that over the square root of 2. Beyond the limb's angle
// no point of the element meets the Sun and no neighbourhood has a pixel.
bool ColorMap::elementMissesTheSun(double radius) const
{
  const double r = wcs.sunRadiusMm;
  const double d = wcs.dsunObs;
  if (!(r > 0 && d > r)) return false;
  const double limb = std::asin(r / d);
  const double sumOfSquares = wcs.cd11 * wcs.cd11 + wcs.cd12 * wcs.cd12 + wcs.cd21 * wcs.cd21 + wcs.cd22 * wcs.cd22;
  const double det = wcs.cd11 * wcs.cd22 - wcs.cd12 * wcs.cd21;
  const double spread = std::sqrt(std::max(0.0, sumOfSquares * sumOfSquares - 4 * det * det));
  const double smallest = std::sqrt(std::max(0.0, (sumOfSquares - spread) / 2));
  const double nearestAngle = radius * smallest / std::sqrt(2.0) * kArcsecToRadians;
  // A margin for the rounding of the projection; NaN geometry compares false.
  return nearestAngle > 1.01 * limb + 1e-9;
}

template <class Qualifies, class Paint>
void ColorMap::onDisk(double radius, Qualifies qualifies, Paint paint)
{
  if (numberPixels_ == 0 || elementMissesTheSun(radius)) return;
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
unsigned findRoot(unsigned* parent, unsigned a)
{
  unsigned root = a;
  while (parent[root] != root) root = parent[root];
  while (parent[a] != root) a = std::exchange(parent[a], root);
  return root;
}

// Joins the sets of a and of the root b; gives the joined set's root.
unsigned join(unsigned* parent, unsigned a, unsigned b)
{
  a = findRoot(parent, a);
  if (a < b) return parent[b] = a;
  if (b < a) parent[a] = b;
  return b;
}

// Bit x % 64 of bits[x / 64] tells whether pixel x of the row has the colour.
void rowBits(const unsigned* row, std::size_t width, unsigned color, std::uint64_t* bits)
{
  std::size_t x = 0;
  for (; x + 64 <= width; x += 64) {
    std::uint64_t word = 0;
    for (unsigned j = 0; j < 64; ++j) word |= std::uint64_t(row[x + j] == color) << j;
    bits[x / 64] = word;
  }
  if (x < width) {
    std::uint64_t word = 0;
    for (unsigned j = 0; x + j < width; ++j) word |= std::uint64_t(row[x + j] == color) << j;
    bits[x / 64] = word;
  }
}

}  // namespace

// The components that flood fills from each first pixel in raster order would
// give (same neighbours: the linear ones, so a row's last pixel touches the
// next row's first), found in two passes over runs instead of pixel by pixel.
// A row's runs come from its bits, a word of 64 pixels at a time, so a dense
// map costs per run rather than a mispredicted branch per pixel.
unsigned ColorMap::colorizeConnectedComponents(unsigned color)
{
  const std::size_t w = width_;
  const std::size_t h = w ? numberPixels_ / w : 0;
  if (h == 0) return 0;
  const unsigned* px = pixels_.get();
  // At most one run per two pixels of a row, and one more for an odd width.
  const std::size_t most = h * ((w + 1) / 2);
  const PixelBuffer<Run> runs = allocatePixels<Run>(most);
  const PixelBuffer<unsigned> parent = allocatePixels<unsigned>(most);
  std::vector<std::uint64_t> bits((w + 63) / 64);
  std::size_t count = 0;
  std::size_t above = 0;  // first run of the row above
  for (std::size_t y = 0; y < h; ++y) {
    const std::size_t rowStart = y * w;
    const std::size_t first = count;
    std::size_t k = above;  // runs of the row above that may still overlap
    const auto addRun = [&](std::size_t begin, std::size_t end) {
      const auto id = static_cast<unsigned>(count++);
      runs[id] = {static_cast<unsigned>(begin), static_cast<unsigned>(end)};
      unsigned root = parent[id] = id;
      // Runs above overlapping columns [begin - w, end - w).
      while (k < first && runs[k].end <= begin - w) ++k;
      for (std::size_t j = k; j < first && runs[j].begin < end - w; ++j) root = join(parent.get(), unsigned(j), root);
      // The last pixel of the row above touches the first pixel of this row.
      if (begin == rowStart && y > 0 && first > above && runs[first - 1].end == rowStart)
        join(parent.get(), unsigned(first - 1), root);
    };
    rowBits(px + rowStart, w, color, bits.data());
    std::uint64_t carry = 0;  // the last bit of the word before
    std::size_t begin = 0;
    for (std::size_t word = 0; word < bits.size(); ++word) {
      const std::uint64_t m = bits[word];
      const std::uint64_t before = (m << 1) | carry;
      // Set bits: a run begins there (colour after none) or ends there (none after colour).
      std::uint64_t edges = m ^ before;
      carry = m >> 63;
      while (edges) {
        const auto bit = static_cast<unsigned>(__builtin_ctzll(edges));
        edges &= edges - 1;
        const std::size_t x = rowStart + word * 64 + bit;
        if (m >> bit & 1) begin = x;
        else addRun(begin, x);
      }
    }
    if (carry) addRun(begin, rowStart + w);  // a run up to a row end that fills its last word
    above = first;
  }
  // Roots take the new colours in raster order of their first pixels; a run's
  // parent comes before it, so its entry holds the colour already.
  unsigned* colour = parent.get();
  unsigned next = color;
  for (std::size_t r = 0; r < count; ++r) colour[r] = colour[r] == r ? ++next : colour[colour[r]];
  unsigned* out = pixels_.get();
  for (std::size_t r = 0; r < count; ++r) std::fill(out + runs[r].begin, out + runs[r].end, colour[r]);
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

}  // namespace solarimage
