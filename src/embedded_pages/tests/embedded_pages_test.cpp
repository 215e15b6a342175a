#include "embedded_pages/embedded_pages.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace corvane::embedded_pages {
namespace {

std::string read_source(const std::string& rel) {
  std::ifstream in(std::string(CORVANE_UI_DIR) + "/" + rel, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(EmbeddedPages, ServesEachLocalSectionDecompressed) {
  for (const char* rel : {"index.html", "pulse/index.html", "pulse/notifications.html"}) {
    auto page = find_page(std::string("/") + rel);
    ASSERT_TRUE(page) << rel;
    EXPECT_EQ(page->bytes, read_source(rel)) << rel;
    EXPECT_EQ(page->mime_type, "text/html; charset=utf-8");
  }
  auto root = find_page("/");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->bytes, read_source("index.html"));
}

TEST(EmbeddedPages, PacksTheVendoredEngineAndTheGeneratedAssets) {
  for (const char* rel : {"vendor/three.module.js", "vendor/three.core.js"}) {
    auto page = find_page(std::string("/") + rel);
    ASSERT_TRUE(page) << rel;
    EXPECT_EQ(page->bytes, read_source(rel)) << rel;
  }
  for (const char* rel : {"/pulse/assets/earth-day.jpg", "/pulse/assets/earth-night-2016.jpg"}) {
    auto image = find_page(rel);
    ASSERT_TRUE(image) << rel;
    EXPECT_EQ(image->mime_type, "image/jpeg");
    ASSERT_GT(image->bytes.size(), 3u);
    EXPECT_EQ(image->bytes.substr(0, 3), std::string("\xFF\xD8\xFF", 3)) << rel;
    EXPECT_TRUE(find_page(std::string("/pulse/assets/provenance/") + (std::strrchr(rel, '/') + 1) + ".json")) << rel;
  }
  auto places = find_page("/pulse/assets/places.json");
  ASSERT_TRUE(places);
  EXPECT_EQ(places->mime_type, "application/json");
  EXPECT_NE(places->bytes.find("\"capital\":true"), std::string::npos);
  EXPECT_TRUE(find_page("/pulse/assets/provenance/places.json.json"));
}

TEST(EmbeddedPages, UnknownPathsAreNotFound) {
  for (const char* p : {"/missing.html", "index.html", "/../index.html", "/pulse/", "//index.html", "/INDEX.HTML", "/layers.txt"})
    EXPECT_FALSE(find_page(p)) << p;
}

TEST(EmbeddedPages, StoredBytesAreSmallerAndCheckedOnDecode) {
  ASSERT_FALSE(kPackedPages.empty());
  const EmbeddedFile* first = &kPackedPages[0];
  auto ok = brotli_decompress(first->data, first->stored_size, first->size);
  ASSERT_TRUE(ok);
  EXPECT_FALSE(brotli_decompress(first->data, first->stored_size, first->size + 1)) << "longer than recorded";
  if (first->size > 0) {
    EXPECT_FALSE(brotli_decompress(first->data, first->stored_size, first->size - 1));
  }
  EXPECT_FALSE(brotli_decompress(first->data, first->stored_size / 2, first->size)) << "truncated stream";
}

TEST(EmbeddedPages, MimeTypesForModulesAndAssets) {
  struct Case {
    const char* name;
    const char* type;
  } cases[] = {{"vendor/three.module.js", "text/javascript; charset=utf-8"},
               {"a.mjs", "text/javascript; charset=utf-8"},
               {"mining.css", "text/css; charset=utf-8"},
               {"pulse/assets/earth.JPG", "image/jpeg"},
               {"x.json", "application/json"},
               {"m.glb", "model/gltf-binary"},
               {"w.wasm", "application/wasm"},
               {"i.svg", "image/svg+xml"},
               {"noext", "application/octet-stream"},
               {"dir.d/file", "application/octet-stream"},
               {"a.bin", "application/octet-stream"}};
  for (const auto& c : cases) EXPECT_EQ(mime_type_for(c.name), c.type) << c.name;
}

}  // namespace
}  // namespace corvane::embedded_pages
