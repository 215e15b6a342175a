#pragma once
// The pages of ui/, built into the program Brotli-compressed and served
// decompressed under the program's own origin.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/embedded_file.hpp"

namespace corvane::embedded_pages {

// Every page, its path relative to ui/, stored Brotli-compressed.
extern const std::span<const EmbeddedFile> kPackedPages;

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
