#include "embedded_pages/embedded_pages.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <cstring>

namespace corvane::embedded_pages {

namespace {
struct MimeEntry {
  std::string_view ext, type;
};
constexpr MimeEntry kMimeTypes[] = {
    {".html", "text/html; charset=utf-8"},
    {".htm", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".txt", "text/plain; charset=utf-8"},
    {".csv", "text/csv; charset=utf-8"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".webp", "image/webp"},
    {".gif", "image/gif"},
    {".ico", "image/x-icon"},
    {".woff2", "font/woff2"},
    {".woff", "font/woff"},
    {".wasm", "application/wasm"},
    {".glb", "model/gltf-binary"},
    {".gltf", "model/gltf+json"},
    {".ktx2", "image/ktx2"},
};
}  // namespace

std::string mime_type_for(std::string_view name) {
  std::size_t slash = name.rfind('/');
  std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  std::size_t dot = base.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  std::string ext(base.substr(dot));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& m : kMimeTypes)
    if (m.ext == ext) return std::string(m.type);
  return "application/octet-stream";
}

std::optional<std::string> brotli_decompress(const unsigned char* data, std::size_t size, std::size_t decoded_size) {
  std::string out(decoded_size, '\0');
  std::size_t out_size = decoded_size;
  // One spare byte would show a stream longer than recorded; decode into a
  // buffer of exactly the recorded size and require an exact fit.
  if (BrotliDecoderDecompress(size, data, &out_size, reinterpret_cast<std::uint8_t*>(out.data())) !=
      BROTLI_DECODER_RESULT_SUCCESS)
    return std::nullopt;
  if (out_size != decoded_size) return std::nullopt;
  return out;
}

std::optional<Page> find_page(std::string_view url_path) {
  if (url_path.empty() || url_path == "/") url_path = "/index.html";
  if (url_path.front() != '/') return std::nullopt;
  url_path.remove_prefix(1);
  for (const EmbeddedFile& p : kPackedPages) {
    if (url_path != p.path) continue;
    auto bytes = brotli_decompress(p.data, p.stored_size, p.size);
    if (!bytes) return std::nullopt;
    return Page{std::move(*bytes), mime_type_for(p.path)};
  }
  return std::nullopt;
}

}  // namespace corvane::embedded_pages
