#include "embedded_pages/embedded_pages.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include "core/settings.hpp"
#include "embedded_pages/feed_table_module.hpp"

namespace corvane::embedded_pages {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string read_source(const std::string& rel) { return read_file(std::string(CORVANE_UI_DIR) + "/" + rel); }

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
  // The libraries as their npm packages have them, packed from the build tree.
  const std::string packages = CORVANE_NODE_MODULES;
  for (auto [rel, file] : {std::pair{"vendor/three.module.js", "three/build/three.module.js"},
                           std::pair{"vendor/three.core.js", "three/build/three.core.js"},
                           std::pair{"vendor/astronomy.js", "astronomy-engine/esm/astronomy.js"}}) {
    auto page = find_page(std::string("/") + rel);
    ASSERT_TRUE(page) << rel;
    const std::string expected = read_file(packages + "/" + file);
    ASSERT_FALSE(expected.empty()) << file;
    EXPECT_TRUE(page->bytes == expected) << rel;
  }
  auto map = find_page("/pulse/assets/world-map.json");
  ASSERT_TRUE(map);
  EXPECT_NE(map->bytes.find("\"countries\""), std::string::npos);
  EXPECT_TRUE(find_page("/pulse/assets/provenance/world-map.json.json"));
  for (const char* rel : {"/pulse/assets/earth-day.jpg", "/pulse/assets/earth-night-city-lights.jpg"}) {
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

FeedRow row(std::string key, FeedPageFacts page) {
  return {std::move(key), "https://feed.test/", 60, FeedMerge::Replace, std::nullopt, false, false, {}, std::move(page)};
}

// Rows the pages do not show are left out; the others keep their order, and a
// label with quotes, backslashes or line breaks stays one valid literal.
TEST(FeedTableModule, ListsTheLabelledRowsInTableOrder) {
  const std::string module = feed_table_module({
      row("hidden", {}),
      row("b", {"Quote \" back\\slash\nnew line · UTF-8", 600, "DERIVED", true, false}),
      row("a", {"Plain", 7'200, "MODELLED", false, true}),
  });
  const std::string b =
      R"(  Object.freeze({"key":"b","label":"Quote \" back\\slash\nnew line · UTF-8","maxAge":600,"classification":"DERIVED","agesByCheck":true,"replayFresh":false}),)";
  const std::string a =
      R"(  Object.freeze({"key":"a","label":"Plain","maxAge":7200,"classification":"MODELLED","agesByCheck":false,"replayFresh":true}),)";
  const auto at_b = module.find(b + "\n"), at_a = module.find(a + "\n");
  ASSERT_NE(at_b, std::string::npos) << module;
  ASSERT_NE(at_a, std::string::npos) << module;
  EXPECT_LT(at_b, at_a);
  EXPECT_EQ(module.find("hidden"), std::string::npos);
  EXPECT_EQ(module.substr(module.size() - 4), "]);\n");
}

// The copy the page tests read and the one the program serves are the
// program's own table, so neither side can name a feed the other lacks.
TEST(FeedTableModule, ThePagesReadTheProgramsTable) {
  const std::string module = feed_table_module(Settings{}.feeds.table());
  EXPECT_EQ(read_source(kFeedTableModulePath), module);
  const auto served = find_page(std::string("/") + kFeedTableModulePath);
  ASSERT_TRUE(served);
  EXPECT_EQ(served->bytes, module);
  for (const FeedRow& r : Settings{}.feeds.table()) {
    if (!r.page.label.empty()) {
      EXPECT_GT(r.page.max_age_seconds, 0u) << r.key;
    }
  }
}

}  // namespace
}  // namespace corvane::embedded_pages
