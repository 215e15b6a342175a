#include "feeds/feed_request.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

using namespace corvane;
using namespace corvane::solar;

namespace {
constexpr std::uint64_t kNow = 1'718'000'000;  // 2024-06-10T06:13:20Z

std::string gzip(const std::string& plain) {
  z_stream zs{};
  deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(compressBound(plain.size()) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  zs.avail_in = plain.size();
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = out.size();
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

Normalizer echo() {
  return [](const std::string& key, const json& doc, std::uint64_t) -> Result<json> {
    if (doc.is_string() && doc == "refuse") return fail("Invalid " + key + " document");
    return doc;
  };
}

FetchAnswer ok(std::string body, std::vector<std::pair<std::string, std::string>> headers = {}) {
  FetchAnswer a;
  a.answered = true;
  a.status = 200;
  a.body = std::move(body);
  a.headers = std::move(headers);
  return a;
}
}  // namespace

TEST(FeedRequest, AddressesCarryTheirQueries) {
  FeedSettings s;
  auto row = [&](const std::string& key) {
    for (auto& r : s.table())
      if (r.key == key) return r;
    throw std::runtime_error(key);
  };
  EXPECT_EQ(feed_request_url(row("alerts"), kNow), s.swpc_base + "/products/alerts.json");
  EXPECT_EQ(feed_request_url(row("holesHv"), kNow),
            s.helioviewer_events_base + "/api/v1/events/HEK/observation/2024-06-10T06:13:20Z");
  EXPECT_EQ(feed_request_url(row("cme"), kNow), s.donki_base + "/DONKI-API/get/CME?startDate=2024-06-03&endDate=2024-06-10");
  EXPECT_EQ(feed_request_url(row("flare"), kNow),
            s.donki_base + "/DONKI-API/get/FLR?startDate=2024-06-08&endDate=2024-06-10");
  std::string holes = feed_request_url(row("holes"), kNow);
  EXPECT_NE(holes.find("result_limit=100&event_starttime=2024-05-27T00:00:00&event_endtime=2024-06-10T06:13:20"),
            std::string::npos);
  EXPECT_EQ(s.table().size(), 16u);
  EXPECT_EQ(s.table().front().key, "alerts");
}

TEST(FeedRequest, Classification) {
  FetchAnswer none;
  FetchAnswer notModified = ok("");
  notModified.status = 304;
  FetchAnswer unavailable = ok("[]");
  unavailable.status = 503;
  FetchAnswer redirect = ok("[]");
  redirect.status = 302;
  FetchAnswer cut = ok("[1,");
  cut.body_state = FetchAnswer::Body::ReadError;
  FetchAnswer big = ok("");
  big.body_state = FetchAnswer::Body::TooLarge;

  const struct {
    const char* name;
    FetchAnswer answer;
    FeedOutcome::Kind kind;
    const char* error;
  } cases[] = {
      {"no answer", none, FeedOutcome::Kind::Failure, "Provider connection unavailable"},
      {"304", notModified, FeedOutcome::Kind::NotModified, ""},
      {"503", unavailable, FeedOutcome::Kind::Failure, "Provider HTTP 503"},
      {"302", redirect, FeedOutcome::Kind::Failure, "Provider HTTP 302"},
      {"read error", cut, FeedOutcome::Kind::Failure, "Incomplete response"},
      {"too large", big, FeedOutcome::Kind::Failure, "Response exceeds limit"},
      {"not JSON", ok("[1,"), FeedOutcome::Kind::Failure, "Invalid provider JSON"},
      {"too deep", ok(std::string(100, '[') + std::string(100, ']')), FeedOutcome::Kind::Failure,
       "Invalid provider JSON"},
      {"normaliser refuses", ok("\"refuse\""), FeedOutcome::Kind::Failure, "Invalid kp document"},
      {"gzip", ok(gzip("[7]"), {{"Content-Encoding", "gzip"}}), FeedOutcome::Kind::Data, ""},
      {"GZIP is not gzip", ok(gzip("[7]"), {{"content-encoding", "GZIP"}}), FeedOutcome::Kind::Failure,
       "Invalid provider JSON"},
      {"bad gzip", ok("\x1f\x8b garbage", {{"content-encoding", "gzip"}}), FeedOutcome::Kind::Failure,
       "Invalid compressed response"},
      {"truncated gzip", ok(gzip("[1,2,3,4,5,6,7,8]").substr(0, 12), {{"content-encoding", "gzip"}}),
       FeedOutcome::Kind::Failure, "Invalid compressed response"},
  };
  for (const auto& c : cases) {
    auto o = classify_answer("kp", c.answer, kNow, echo());
    EXPECT_EQ(o.kind, c.kind) << c.name;
    EXPECT_EQ(o.error, c.error) << c.name;
  }
}

TEST(FeedRequest, DecodedLimitAndValidators) {
  std::string doc = "[" + std::string(999, ' ') + "]";  // 1,001 bytes
  auto over = classify_answer("kp", ok(gzip(doc), {{"content-encoding", "gzip"}}), kNow, echo(), 1000);
  EXPECT_EQ(over.error, "Decoded response exceeds limit");
  auto at = classify_answer("kp", ok(gzip(doc), {{"content-encoding", "gzip"}}), kNow, echo(), 1001);
  EXPECT_EQ(at.kind, FeedOutcome::Kind::Data);
  EXPECT_EQ(at.body_bytes, gzip(doc).size());

  auto o = classify_answer("kp", ok("[]", {{"ETag", "W/\"a\tb\""}, {"Last-Modified", "Mon, 10 Jun \x01"}}), kNow, echo());
  EXPECT_EQ(o.etag, "W/\"a\tb\"");
  EXPECT_FALSE(o.modified.has_value());
}
