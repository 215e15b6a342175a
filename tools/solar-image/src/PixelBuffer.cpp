#include "PixelBuffer.hpp"

#include <sys/mman.h>

#include <cstdlib>

namespace solarimage {

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;
// Below this a buffer would waste too much of its last huge page.
constexpr std::size_t kHugeThreshold = 2 * kHugePage;

}  // namespace

void* allocatePixelBytes(std::size_t bytes) noexcept {
  if (bytes < kHugeThreshold) return std::malloc(bytes);
  if (bytes > std::size_t(-1) - kHugePage) return nullptr;
  const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* p = std::aligned_alloc(kHugePage, rounded);
  // Only advice: without huge pages the buffer still works with small ones.
  if (p) ::madvise(p, rounded, MADV_HUGEPAGE);
  return p;
}

void PixelRelease::operator()(void* pixels) const noexcept { std::free(pixels); }

}  // namespace solarimage
