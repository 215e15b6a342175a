#include "feeds/feed_request.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>

using namespace corvane;
using namespace corvane::feeds;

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
  return [](const std::string& key, const JsonNode& doc, std::uint64_t) -> Result<json> {
    if (doc.is_string() && doc.text() == "refuse") return fail("Invalid " + key + " document");
    return to_json(doc);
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
  const std::string hek_query =
      "?cosec=2&cmd=search&type=column&event_type=CH&event_coordsys=helioprojective&x1=-1200&x2=1200&y1=-1200&"
      "y2=1200&sort_by=event_starttime&sort_order=DESC&result_limit=100";
  // Every feed in selection order, with the address it asks for at kNow.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"alerts", s.swpc_base + "/products/alerts.json"},
      {"holes", s.hek_base + "/hek/her" + hek_query +
                    "&event_starttime=2024-05-27T00:00:00&event_endtime=2024-06-10T06:13:20"},
      {"holesHv", s.helioviewer_events_base + "/api/v1/events/HEK/observation/2024-06-10T06:13:20Z"},
      {"regions", s.swpc_base + "/json/solar_regions.json"},
      {"enlil", s.swpc_base + "/json/enlil_time_series.json"},
      {"mag", s.swpc_base + "/json/rtsw/rtsw_mag_1m.json"},
      {"wind", s.swpc_base + "/json/rtsw/rtsw_wind_1m.json"},
      {"kp", s.swpc_base + "/json/planetary_k_index_1m.json"},
      {"scales", s.swpc_base + "/products/noaa-scales.json"},
      {"forecast", s.swpc_base + "/products/noaa-planetary-k-index-forecast.json"},
      {"xray", s.swpc_base + "/json/goes/primary/xrays-1-day.json"},
      {"aurora", s.swpc_base + "/json/ovation_aurora_latest.json"},
      {"cme", s.donki_base + "/DONKI-API/get/CME?startDate=2024-06-03&endDate=2024-06-10"},
      {"flare", s.donki_base + "/DONKI-API/get/FLR?startDate=2024-06-08&endDate=2024-06-10"},
      {"models", s.donki_base + "/DONKI-API/get/WSAEnlilSimulations?startDate=2024-06-03&endDate=2024-06-10"},
      {"kp3h", s.swpc_base + "/products/noaa-planetary-k-index.json"},
  };
  const std::vector<FeedRow> table = s.table();
  ASSERT_EQ(table.size(), expected.size());
  EXPECT_EQ(table.size(), 16u);
  EXPECT_EQ(table.front().key, "alerts");
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].key, expected[i].first);
    EXPECT_EQ(feed_request_url(table[i], kNow), expected[i].second) << table[i].key;
  }
}

TEST(FeedRequest, WindowsStopAtTheEpoch) {
  // Shortly after 1970-01-01, a window reaching further back starts at the epoch's day.
  const std::uint64_t early = 86'400 + 3'600;  // 1970-01-02T01:00:00Z
  FeedSettings s;
  std::map<std::string, std::string> urls;
  for (const FeedRow& row : s.table()) urls[row.key] = feed_request_url(row, early);
  EXPECT_EQ(urls["flare"], s.donki_base + "/DONKI-API/get/FLR?startDate=1970-01-01&endDate=1970-01-02");
  EXPECT_NE(urls["holes"].find("&event_starttime=1970-01-01T00:00:00&event_endtime=1970-01-02T01:00:00"),
            std::string::npos);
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
