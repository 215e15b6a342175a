/*
 * Checks the cache round trip from a Cache value to JSON text and back, first in memory, then
 * through "cache.json" in a temporary folder. The writer is held to an exact text, the parser to
 * what it forgives and what it refuses. On disk, a file that is missing or too large loads as an
 * empty Cache, and a failed save must leave the earlier file as it was.
 */
#include "coronal_local/cache.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "core/testing/temp_dir.hpp"

namespace corvane::coronal_local {
namespace {

Cache sample_cache() {
  Cache c;
  // "hmi" goes in before "193", yet the expected text lists "193" first, so the order of insertion
  // must not show in the file.
  c.inputs["hmi"] = Input{std::nullopt, "Sat, 01 Mar 2025 07:00:00 GMT", std::string(64, 'c'), 1'740'812'400, 1024};
  c.inputs["193"] = Input{"\"e\t1\"", std::nullopt, std::string(64, 'a'), 1'740'812'640, 0};
  c.signature = std::string(64, 'a') + ":" + std::string(64, 'b') + ":" + std::string(64, 'c');
  c.rows = json::array({{{"id", "CV-CH-1"}, {"area", 1.5}, {"t", 1'740'812'640}}});
  c.last_analysis = 1'740'812'700;
  return c;
}

TEST(CoronalCache, WritesDeclaredOrderCompactlyAndReadsItBack) {
  const Cache c = sample_cache();
  auto text = write_coronal_cache(c);
  ASSERT_TRUE(text.ok());
  // The tab inside the etag must come out as the two characters \t, and an absent etag or modified
  // as null.
  const std::string expected =
      R"({"inputs":{"193":{"etag":"\"e\t1\"","modified":null,"hash":")" + std::string(64, 'a') +
      R"(","t":1740812640,"quality":0},"hmi":{"etag":null,"modified":"Sat, 01 Mar 2025 07:00:00 GMT","hash":")" +
      std::string(64, 'c') + R"(","t":1740812400,"quality":1024}},"signature":")" + c.signature +
      R"(","rows":[{"area":1.5,"id":"CV-CH-1","t":1740812640}],"last_analysis":1740812700})";
  EXPECT_EQ(*text, expected);
  auto back = parse_coronal_cache(*text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, c);
  // Writing what was read gives the same bytes, so repeated load and save cannot drift.
  EXPECT_EQ(*write_coronal_cache(*back), *text);
}

TEST(CoronalCache, MissingMembersAreEmptyAndUnknownOnesIgnored) {
  auto c = parse_coronal_cache(R"({"inputs":{"211":{"hash":"ab","extra":[1]}},"later":true})");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->inputs.at("211"), (Input{std::nullopt, std::nullopt, "ab", 0, 0}));
  EXPECT_EQ(c->signature, "");
  // Absent rows become an empty array, not a JSON null.
  EXPECT_EQ(c->rows, json::array());
  EXPECT_EQ(c->last_analysis, 0u);
}

TEST(CoronalCache, MalformedDocumentsAreUnreadable) {
  // The last text has a sound first document; what follows it is enough to refuse the whole.
  for (const char* text : {
           R"({"signature":"a","signature":"b"})",                    // duplicate at the top
           R"({"inputs":{"193":{"hash":"a","hash":"b"}}})",           // duplicate inside an Input
           R"({"last_analysis":-1})",                                 // not unsigned
           R"({"last_analysis":1.5})",
           R"({"inputs":{"193":{"t":"5"}}})",
           R"({"inputs":{"193":{"etag":5}}})",
           R"({"inputs":[]})",
           R"({"rows":{}})",
           R"({"rows":[1]})",
           R"([])",
           R"({"signature":"a"} {})",
       }) {
    EXPECT_FALSE(parse_coronal_cache(text)) << text;
  }
}

TEST(CoronalCache, TheFileIsReadOnlyBelowItsLimit) {
  testing::TempDir dir;
  const std::string head = R"({"signature":")";
  const std::string tail = R"(","last_analysis":7})";
  // Pads the signature so the file has exactly size bytes: 999,999 less 14 for head and 20 for
  // tail gives 999,965 letters. A size below 34 would wrap the unsigned subtraction.
  auto file_of = [&](std::size_t size) {
    std::ofstream(dir / "cache.json", std::ios::binary) << head << std::string(size - head.size() - tail.size(), 's')
                                                        << tail;
  };
  file_of(999'999);
  EXPECT_EQ(load_coronal_cache(dir.path(), 1'000'000).last_analysis, 7u);
  // The limit is exclusive: a file of exactly 1,000,000 bytes is already refused.
  file_of(1'000'000);
  EXPECT_EQ(load_coronal_cache(dir.path(), 1'000'000), Cache{});
  std::filesystem::remove(dir / "cache.json");
  EXPECT_EQ(load_coronal_cache(dir.path(), 1'000'000), Cache{});
}

TEST(CoronalCache, SavingReplacesTheFileWhole) {
  testing::TempDir dir;
  ASSERT_TRUE(save_coronal_cache(dir.path(), sample_cache()).ok());
  EXPECT_EQ(testing::read_text(dir / "cache.json"), *write_coronal_cache(sample_cache()));
  EXPECT_EQ(load_coronal_cache(dir.path(), 1'000'000), sample_cache());
  Cache invalid;
  // A lone 0xff byte is not valid UTF-8, so this cache has no JSON text to save.
  invalid.signature = "\xff";
  EXPECT_FALSE(save_coronal_cache(dir.path(), invalid).ok());
  EXPECT_EQ(load_coronal_cache(dir.path(), 1'000'000), sample_cache()) << "the old file stays";
  // After one good and one failed save no temporary file may be left beside the cache.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"cache.json"});
}

}  // namespace
}  // namespace corvane::coronal_local
