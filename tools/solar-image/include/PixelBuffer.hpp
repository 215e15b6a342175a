#pragma once
// Pixel storage of the images. Buffers of a few MiB and more are aligned to
// 2 MiB and marked for transparent huge pages: the first pass over a fresh
// 4096 x 4096 image otherwise takes a page fault for every 4 KiB.

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

namespace solarimage {

struct PixelRelease {
  void operator()(void* pixels) const noexcept;
};

template <class T>
using PixelBuffer = std::unique_ptr<T[], PixelRelease>;

// Uninitialised bytes for the pixels, null when they cannot be had.
void* allocatePixelBytes(std::size_t bytes) noexcept;

// count uninitialised elements; null for 0 or when memory runs out.
template <class T>
PixelBuffer<T> tryAllocatePixels(std::size_t count) noexcept {
  static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);
  if (count == 0 || count > std::size_t(-1) / sizeof(T)) return PixelBuffer<T>();
  return PixelBuffer<T>(static_cast<T*>(allocatePixelBytes(count * sizeof(T))));
}

// As tryAllocatePixels, but running out of memory throws std::bad_alloc.
template <class T>
PixelBuffer<T> allocatePixels(std::size_t count) {
  PixelBuffer<T> buffer = tryAllocatePixels<T>(count);
  if (count != 0 && !buffer) throw std::bad_alloc();
  return buffer;
}

}  // namespace solarimage
