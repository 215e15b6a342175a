#pragma once
// The pages of ui/, built into the program Brotli-compressed and served
// decompressed under the program's own origin.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::embedded_pages {

struct PackedPage {
  const char* path;  // relative to ui/, e.g. "pulse/index.html"
  const unsigned char* data;
  std::size_t packed_size;
  std::size_t size;
};
extern const PackedPage kPackedPages[];
extern const std::size_t kPackedPageCount;

struct Page {
  std::string bytes;
  std::string mime_type;
};

// The page at a URL path ("/" means "/index.html"); nothing when there is none
// or its stored bytes do not decompress to the recorded size.
std::optional<Page> find_page(std::string_view url_path);

// The MIME type for a file name, by extension; text types carry "; charset=utf-8".
std::string mime_type_for(std::string_view name);

// Decompresses a Brotli stream whose decoded size is known exactly.
std::optional<std::string> brotli_decompress(const unsigned char* data, std::size_t size, std::size_t decoded_size);

}  // namespace corvane::embedded_pages
