#pragma once
// A file built into the program by corvane_embed() (cmake/corvane.cmake).
#include <cstddef>

namespace corvane {

struct EmbeddedFile {
  const char* path;           // relative to the embedded folder, e.g. "pulse/index.html"
  const unsigned char* data;  // the stored bytes: Brotli-compressed when the folder is packed
  std::size_t stored_size;
  std::size_t size;           // of the original file
};

}  // namespace corvane
