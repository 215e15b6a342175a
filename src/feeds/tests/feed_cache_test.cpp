#include "feeds/feed_cache.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "feeds/normalize/feed.hpp"
#include "core/testing/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace corvane;
using namespace corvane::feeds;

namespace {
using corvane::testing::TempDir;
void write(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
const char* kEntry =
    R"({"data":[1],"fetched":10,"checked":11,"next":12,"failures":2,"error":"Provider HTTP 503","etag":null,"modified":"Tue","bytes":5,"history":[]})";
}  // namespace

TEST(FeedCache, SerialisesInDeclaredOrderAndReadsBackByteForByte) {
  FeedMap m;
  Feed a;
  a.data = json::parse(R"({"z":1,"a":{"y":"é","b":null}})");
  a.fetched = 1;
  a.checked = 2;
  a.next = 3;
  a.failures = 4;
  a.error = "x";
  a.etag = "\"e\"";
  a.bytes = 9;
  a.history.push_back(json{{"data", 1}, {"at", 5}});
  m["kp"] = a;
  m["alerts"] = Feed{};
  std::string text = serialize_feed_map(m);
  EXPECT_EQ(text,
            "{\"alerts\":{\"data\":null,\"fetched\":0,\"checked\":0,\"next\":0,\"failures\":0,\"error\":null,\"etag\":"
            "null,\"modified\":null,\"bytes\":0,\"history\":[]},"
            "\"kp\":{\"data\":{\"a\":{\"b\":null,\"y\":\"é\"},\"z\":1},\"fetched\":1,\"checked\":2,\"next\":3,"
            "\"failures\":4,\"error\":\"x\",\"etag\":\"\\\"e\\\"\",\"modified\":null,\"bytes\":9,\"history\":[{\"at\":5,"
            "\"data\":1}]}}");
  auto back = parse_feed_cache(text);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, m);
  EXPECT_EQ(serialize_feed_map(*back), text);
}

// The cache file and the solar_state reply come from one field list: the
// stored entry, read as JSON, is the reply's value member for member.
TEST(FeedCache, StoredEntryIsTheStateReplysValue) {
  Feed f;
  f.data = json::array({1, 2});
  f.fetched = 1;
  f.checked = 2;
  f.next = 3;
  f.failures = 4;
  f.error = "Provider HTTP 503";
  f.modified = "Tue";
  f.bytes = 5;
  f.history.push_back(json{{"at", 6}, {"data", 7}});
  const json stored = json::parse(serialize_feed_map(FeedMap{{"kp", f}})).at("kp");
  EXPECT_EQ(stored, feed_to_json(f));
  EXPECT_EQ(feed_to_json(Feed{}), json::parse(serialize_feed_map(FeedMap{{"kp", Feed{}}})).at("kp"));
}

TEST(FeedCache, ReaderRules) {
  const struct {
    std::string doc;
    bool ok;
  } cases[] = {
      {std::string("{\"kp\":") + kEntry + "}", true},
      {" \n{}\t", true},
      {R"({"kp":{"data":null,"fetched":0,"checked":0,"next":0,"failures":0,"bytes":0}})", true},  // no history
      {R"({"kp":{"data":null,"fetched":0,"checked":0,"next":0,"failures":0}})", false},           // no bytes
      {R"({"kp":{"data":null,"fetched":-1,"checked":0,"next":0,"failures":0,"bytes":0}})", false},
      {R"({"kp":{"data":null,"fetched":1.0,"checked":0,"next":0,"failures":0,"bytes":0}})", false},
      {R"({"kp":{"data":null,"fetched":0,"checked":0,"next":0,"failures":4294967296,"bytes":0}})", false},
      {R"({"kp":{"data":null,"fetched":0,"checked":0,"next":0,"failures":4294967295,"bytes":0}})", true},
      {R"({"kp":{"data":null,"fetched":0,"checked":0,"next":0,"failures":0,"bytes":0,"error":3}})", false},
      {R"({"kp":{"data":null,"fetched":0,"checked":0,"next":0,"failures":0,"bytes":0,"history":{}}})", false},
      {R"({"kp":{"data":null,"data":1,"fetched":0,"checked":0,"next":0,"failures":0,"bytes":0}})", false},
      {R"({"kp":{"data":null,"fetched":0,"checked":0,"next":0,"failures":0,"bytes":0,"other":[1]}})", true},
      {R"({"kp":3})", false},
      {R"([])", false},
      {std::string("{\"kp\":") + kEntry + "} x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_feed_cache(c.doc).ok(), c.ok) << c.doc;
}

TEST(FeedCache, RepeatedTopLevelKeyKeepsLastEntry) {
  auto m = parse_feed_cache(
      R"({"kp":{"data":1,"fetched":0,"checked":0,"next":0,"failures":0,"bytes":0},"kp":{"data":2,"fetched":0,"checked":0,"next":0,"failures":0,"bytes":0}})");
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(m->at("kp").data, 2);
}

TEST(FeedCache, LoadAppliesJitterAndKeepsTheRest) {
  TempDir d;
  auto file = d.path() / "solar-cache-v2.json";
  write(file, std::string("{\"kp\":") + kEntry + ",\"holesLocal\":" + kEntry + "}");
  std::uint64_t r = 0;
  auto m = load_feed_cache(file, 1000, [&] { return r += 17; });
  ASSERT_EQ(m.size(), 2u);
  for (auto& [k, f] : m) {
    EXPECT_GE(f.next, 1000u);
    EXPECT_LT(f.next, 1030u);
    EXPECT_EQ(f.failures, 2u);
    EXPECT_EQ(f.error, "Provider HTTP 503");
    EXPECT_EQ(f.modified, "Tue");
  }
  EXPECT_TRUE(load_feed_cache(d.path() / "absent.json", 0, [] { return 0; }).empty());
}

TEST(FeedCache, LoadRemovesWhatKilledWritesLeft) {
  TempDir d;
  auto file = d.path() / "solar-cache-v2.json";
  write(file, std::string("{\"kp\":") + kEntry + "}");
  write(d.path() / "solar-cache-v2.json.x1Y2z3.tmp", "half");
  write(d.path() / "solar-notifications-v1.json.x1Y2z3.tmp", "half");
  EXPECT_EQ(load_feed_cache(file, 0, [] { return 0; }).size(), 1u);
  EXPECT_FALSE(fs::exists(d.path() / "solar-cache-v2.json.x1Y2z3.tmp"));
  EXPECT_TRUE(fs::exists(d.path() / "solar-notifications-v1.json.x1Y2z3.tmp"));
}

// A FIFO in place of the cache is unreadable: start-up goes on with no feeds.
TEST(FeedCacheDeathTest, FifoIsUnreadableWithoutBlocking) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir d;
  auto file = d.path() / "solar-cache-v2.json";
  ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
  EXPECT_EXIT(
      {
        alarm(20);
        std::exit(load_feed_cache(file, 0, [] { return std::uint64_t{0}; }).empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(FeedCache, SizeLimitOnReadAndWrite) {
  TempDir d;
  auto file = d.path() / "solar-cache-v2.json";
  std::string base = "{}";
  std::string exact = base + std::string(kCacheLimit - base.size(), ' ');
  write(file, exact);
  auto zero = [] { return std::uint64_t{0}; };
  // Exactly at the limit parses (an empty map either way, so check through a real entry).
  std::string entry = std::string("{\"kp\":") + kEntry + "}";
  write(file, entry + std::string(kCacheLimit - entry.size(), ' '));
  EXPECT_EQ(load_feed_cache(file, 0, zero).size(), 1u);
  write(file, entry + std::string(kCacheLimit - entry.size() + 1, ' '));
  EXPECT_TRUE(load_feed_cache(file, 0, zero).empty());

  write(file, "previous");
  EXPECT_FALSE(save_feed_cache(file, std::string(kCacheLimit + 1, 'x')));
  EXPECT_EQ(slurp(file), "previous");
  EXPECT_TRUE(save_feed_cache(file, "{}"));
  EXPECT_EQ(slurp(file), "{}");
}

TEST(FeedCache, ValidatorsThatAreNotPlainCountAsAbsent) {
  auto m = parse_feed_cache(
      R"({"kp":{"data":1,"fetched":0,"checked":0,"next":0,"failures":0,"bytes":0,)"
      R"("etag":"\"a\"\r\nX-Injected: 1","modified":"Mon, 10 Jun 2024\t12:00:00 GMT"},)"
      R"("mag":{"data":1,"fetched":0,"checked":0,"next":0,"failures":0,"bytes":0,"etag":"W/\"b\"","modified":"caf\u00e9"}})");
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_FALSE(m->at("kp").etag.has_value());
  EXPECT_EQ(m->at("kp").modified, "Mon, 10 Jun 2024\t12:00:00 GMT");
  EXPECT_EQ(m->at("mag").etag, "W/\"b\"");
  EXPECT_FALSE(m->at("mag").modified.has_value());
}

TEST(FeedCache, DataAsDeepAsTheProviderAllowsReadsBack) {
  // A flare whose copied "flrID" is as deep as the provider reader admits.
  json id = "x";
  for (std::size_t i = 0; i < kMaxDocumentDepth - 2; ++i) id = json::array({std::move(id)});
  const std::string provider = json::array({json{{"flrID", std::move(id)}}}).dump();
  auto document = parse_strict_json(provider);
  ASSERT_TRUE(document.ok());
  auto data = normalize_feed("flare", *document, 1'718'000'000);
  ASSERT_TRUE(data.ok()) << data.error();
  FeedMap m;
  m["flare"].data = *data;
  m["flare"].history.push_back(json{{"at", 1}, {"data", *data}});
  auto back = parse_feed_cache(serialize_feed_map(m));
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, m);
}
