/*
 * Exercises the solar_observation command, which asks Helioviewer for the image closest to a
 * selected time and then loads that image as four tiles. ObservationWorld serves both paths, so a
 * test can spoil the metadata or the tiles and leave the other good. The checks on metadata and
 * tiles and the choice of the entry to evict are also called directly, where many inputs can be
 * tried without a server. Full runs then show how requests, checks and cache fit together, and
 * that bad tiles or a changed session leave no entry.
 */
#include "space_view/solar_observation.hpp"

#include <gtest/gtest.h>

#include "core/base64.hpp"
#include "core/utc_text.hpp"
#include "space_view/testing/space_view_fixture.hpp"
#include "space_view/observation_command.hpp"

using namespace corvane;
using namespace corvane::space_view::solar_observations;
using corvane::pulse_gate::testing::ScriptedGate;
using corvane::net::testing_http::ScriptedReply;

namespace {

constexpr std::int64_t kNow = 1'700'000'000;
// 10,000 seconds before kNow, which is 2023-11-14T19:26:40Z: inside the archive and not in the
// future of the test clock.
constexpr std::int64_t kSelected = 1'699'990'000;

// Builds only the start of a PNG: the 8-byte signature, a 4-byte chunk length, IHDR, then width
// and height as big-endian 32-bit numbers, 24 bytes in all. A width of 512 becomes 00 00 02 00.
// The rest is filler, which the tile check accepts.
std::string png(std::uint32_t width = 512, std::uint32_t height = 512, std::size_t size = 40) {
  // The length 16 has to be given because the literal contains zero bytes, at which a plain C
  // string would end.
  std::string b("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16);
  for (std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) b += static_cast<char>((v >> shift) & 0xFF);
  // Pads to the wanted size but keeps at least the 24 header bytes; the next step then cuts when
  // size is smaller, so 23 loses the last byte of the height.
  b.resize(std::max(size, b.size()), 'z');
  b.resize(size);
  return b;
}

// Turns 2023-11-14T19:25:00Z into 2023-11-14 19:25:00, the form the command reads: position 10
// holds the T and the last character is the Z. The id with a plus sign and the unknown key are
// there to show that the id is parsed leniently and the metadata is handed back whole.
json metadata(std::int64_t observed = kSelected - 100) {
  std::string date = *format_utc(observed, UtcForm::DateTimeZ);
  date[10] = ' ';
  date.pop_back();
  return json{{"id", "+123"}, {"date", date}, {"width", 4096}, {"height", 4096}, {"scale", 0.6}, {"extra", "kept"}};
}

ScriptedReply typed(std::string body, std::string type) {
  ScriptedReply r;
  r.headers = {{"Content-Type", std::move(type)}};
  r.body = std::move(body);
  return r;
}

struct ObservationWorld : space_view::testing::SpaceViewWorld {
  std::shared_ptr<State> state = std::make_shared<State>();
  ObservationWorld() {
    app->manage(state);
    install_solar_observation_command(dispatcher, clock);
    serve(metadata());
  }
  // May be called again after the constructor has served the defaults, to replace them. The one
  // tile answers all four tile requests.
  void serve(const json& meta, ScriptedReply tile = typed(png(), "image/png")) {
    server.on("/v2/getClosestImage/", ScriptedReply::json(meta.dump()));
    server.on("/v2/getTile/", tile);
  }
  commands::Answer observe(const std::string& channel, std::int64_t time) {
    return call("solar_observation", json{{"channel", channel}, {"time", time}});
  }
};

std::string sentence(const commands::Answer& a) { return a.ok() ? "ok" : a.error(); }

}  // namespace

TEST(SolarObservation, FiveRequestsAndTheReply) {
  ObservationWorld w;
  auto a = w.observe("aia193", kSelected);
  ASSERT_TRUE(a.ok()) << a.error();
  auto requests = w.server.requests();
  ASSERT_EQ(requests.size(), 5u);
  // The metadata has to come first because its id goes into the tile requests, where +123 is
  // written as 123.
  EXPECT_EQ(requests[0].target, "/v2/getClosestImage/?date=2023-11-14T19:26:40Z&sourceId=11");
  // Two by two tiles of 512 pixels make a square of 1024. At scale 2.4 it spans 1024 * 2.4 =
  // 2457.6, the same as the source's 4096 * 0.6, so the four tiles cover the whole image.
  EXPECT_EQ(requests[1].target, "/v2/getTile/?id=123&x=-1&y=-1&imageScale=2.4");
  EXPECT_EQ(requests[2].target, "/v2/getTile/?id=123&x=0&y=-1&imageScale=2.4");
  EXPECT_EQ(requests[3].target, "/v2/getTile/?id=123&x=-1&y=0&imageScale=2.4");
  EXPECT_EQ(requests[4].target, "/v2/getTile/?id=123&x=0&y=0&imageScale=2.4");
  EXPECT_EQ(requests[0].header("Host"), "api.helioviewer.org");
  const std::string tile = "data:image/png;base64," + base64::encode(png());
  // imageId is the parsed number, while metadata keeps the id as it was received.
  EXPECT_EQ(a->dump(), json({{"channel", "aia193"},
                             {"requested", kSelected},
                             {"observed", kSelected - 100},
                             {"retrieved", kNow},
                             {"imageId", 123},
                             {"tiles", {tile, tile, tile, tile}},
                             {"metadata", metadata()},
                             {"imageScale", 2.4},
                             {"classification", "OBSERVED"},
                             {"source", "NASA SDO via NASA/ESA Helioviewer"},
                             {"note",
                              "Solar north up; visible disk only. Acquisition time may precede the selected clock. No "
                              "far-side reconstruction."}})
                           .dump());
  EXPECT_EQ(a->dump().find("\"channel\""), 1u);  // keys in byte order
}

TEST(SolarObservation, ChannelsAndArchiveWindow) {
  // synoptic is a channel of the image command but not of this one. One second before
  // kArchiveStart or after the clock's present is refused, and no request goes out.
  const struct {
    const char* channel;
    std::int64_t time;
    const char* sentence;
  } cases[] = {
      {"synoptic", kSelected, "Unsupported solar channel"},
      {"AIA193", kSelected, "Unsupported solar channel"},
      {"aia171", kArchiveStart - 1, "SDO archive available from December 2010 through the present"},
      {"aia171", kNow + 1, "SDO archive available from December 2010 through the present"},
      {"aia171", INT64_MIN, "SDO archive available from December 2010 through the present"},
  };
  for (const auto& c : cases) {
    ObservationWorld w;
    EXPECT_EQ(sentence(w.observe(c.channel, c.time)), c.sentence) << c.channel << " " << c.time;
    EXPECT_EQ(w.server.request_count(), 0u);
  }
  ObservationWorld w;
  // The default metadata was observed in 2023, later than the time selected here, and would be
  // refused, so this run needs an observation from the archive's first second.
  w.serve(metadata(kArchiveStart));
  EXPECT_EQ(sentence(w.observe("aia171", kArchiveStart)), "ok");
  EXPECT_EQ(w.server.requests()[0].target, "/v2/getClosestImage/?date=2010-12-06T00:00:00Z&sourceId=10");
  // With aia193 as 11 in the first test and aia171 as 10 above, this pins the source ids of five
  // channels.
  for (auto [channel, id] : {std::pair{"aia211", 12}, {"aia304", 13}, {"hmi", 18}}) {
    ObservationWorld v;
    ASSERT_TRUE(v.observe(channel, kSelected).ok());
    EXPECT_EQ(v.server.requests()[0].target,
              "/v2/getClosestImage/?date=2023-11-14T19:26:40Z&sourceId=" + std::to_string(id));
  }
}

TEST(SolarObservation, MetadataChecks) {
  const auto with = [](const char* key, json value) {
    json m = metadata();
    // A discarded value means that the key is to be removed. Null would not do as the signal,
    // because it is a value that metadata can hold.
    if (value.is_discarded()) m.erase(key);
    else m[key] = std::move(value);
    return m;
  };
  const json gone = json(json::value_t::discarded);
  // An id is an integer or digits with an optional plus and leading zeros, from 1 to
  // 999,999,999,999. The long row of nines overflows 64 bits and must fail instead of wrapping to
  // a valid number. 12.0 and 4096.0 have a fitting value but the wrong JSON type. Scales 0.1 and 2
  // are refused, 0.6 and 1.999 pass. The dates fail on their form: a fraction of a second, or the
  // T and Z that the request itself uses.
  const struct {
    json meta;
    const char* sentence;
  } cases[] = {
      {with("id", "+123"), "ok"},
      {with("id", 123), "ok"},
      {with("id", "0000123"), "ok"},
      {with("id", 999'999'999'999), "ok"},
      {with("id", "0"), "Invalid observation identifier"},
      {with("id", 0), "Invalid observation identifier"},
      {with("id", "-5"), "Invalid observation identifier"},
      {with("id", -5), "Invalid observation identifier"},
      {with("id", "12a"), "Invalid observation identifier"},
      {with("id", "+"), "Invalid observation identifier"},
      {with("id", ""), "Invalid observation identifier"},
      {with("id", " 12"), "Invalid observation identifier"},
      {with("id", 1'000'000'000'000), "Invalid observation identifier"},
      {with("id", "99999999999999999999999999"), "Invalid observation identifier"},
      {with("id", 12.0), "Invalid observation identifier"},
      {with("id", gone), "Invalid observation identifier"},
      {with("date", gone), "Missing observation time"},
      {with("date", 5), "Missing observation time"},
      {with("date", "2014-01-02 00:00:02.5"), "Invalid observation time"},
      {with("date", "2023-11-14T19:25:00Z"), "Invalid observation time"},
      {with("width", 4095), "Unsupported observation geometry"},
      {with("width", 4096.0), "Unsupported observation geometry"},
      {with("height", gone), "Unsupported observation geometry"},
      {with("scale", 0.1), "Unsupported observation geometry"},
      {with("scale", 2), "Unsupported observation geometry"},
      {with("scale", "0.6"), "Unsupported observation geometry"},
      {with("scale", 1.999), "ok"},
  };
  for (const auto& c : cases) {
    auto checked = check_observation_metadata(c.meta, kSelected);
    EXPECT_EQ(checked.ok() ? "ok" : checked.error(), c.sentence) << c.meta.dump();
  }
  EXPECT_EQ(check_observation_metadata(with("id", "+123"), kSelected)->id, 123u);
  // Metadata that is not an object must give an error, not an exception from the key lookup.
  EXPECT_FALSE(check_observation_metadata(json::array(), kSelected).ok());
  // Text and number are the same moment, so the conversion has to be exact and in UTC:
  // 1,388,620,800 is midnight, plus 2 seconds. It also shows that these five keys are enough.
  EXPECT_EQ(check_observation_metadata(json{{"id", 1}, {"date", "2014-01-02 00:00:02"}, {"width", 4096},
                                            {"height", 4096}, {"scale", 0.6}},
                                       1'388'620'802)
                ->observed,
            1'388'620'802);
}

TEST(SolarObservation, SixHourWindow) {
  // before is how many seconds the observation precedes the selected time. 21,600 is six hours and
  // still allowed. -1 is an observation one second too late, refused with the same sentence, since
  // the closest image can lie on either side of the selected time.
  const struct {
    std::int64_t before;
    bool ok;
  } cases[] = {{0, true}, {21'600, true}, {21'601, false}, {-1, false}};
  for (const auto& c : cases) {
    auto checked = check_observation_metadata(metadata(kSelected - c.before), kSelected);
    EXPECT_EQ(checked.ok(), c.ok) << c.before;
    if (!c.ok) {
      EXPECT_EQ(checked.error(), "No earlier observation within six hours of the selected time");
    }
  }
}

TEST(SolarObservation, Tiles) {
  // 24 bytes end right after the height, which is all the check needs. At 23 the height is
  // incomplete and must not be read.
  EXPECT_TRUE(check_observation_tile(png(512, 512, 24)));
  EXPECT_FALSE(check_observation_tile(png(512, 511)));
  EXPECT_FALSE(check_observation_tile(png(511, 512)));
  EXPECT_FALSE(check_observation_tile(png(512, 512, 23)));
  std::string no_ihdr = png();
  // Position 12 is the first letter of IHDR, after the signature and the chunk length. Width and
  // height sit at fixed places behind it and mean nothing in another chunk.
  no_ihdr[12] = 'X';
  EXPECT_FALSE(check_observation_tile(no_ihdr));
  std::string jpeg = png();
  jpeg[0] = '\xFF';
  EXPECT_FALSE(check_observation_tile(jpeg));

  // The limit of 800,000 bytes holds for each tile, not for their sum: four tiles of that size,
  // 3,200,000 bytes together, are accepted. Text after image/png in the type does no harm.
  const struct {
    ScriptedReply tile;
    const char* sentence;
  } cases[] = {
      {typed(png(512, 511), "image/png"), "Invalid observation tile"},
      {typed(png(512, 512, 23), "image/png"), "Invalid observation tile"},
      {typed(png(), "image/png; x"), "ok"},
      {typed(png(), "image/jpeg"), "Unexpected observation format"},
      {typed(png(512, 512, 800'000), "image/png"), "ok"},
      {typed(png(512, 512, 800'001), "image/png"), "Observation exceeds size limit"},
  };
  for (const auto& c : cases) {
    ObservationWorld w;
    w.serve(metadata(), c.tile);
    EXPECT_EQ(sentence(w.observe("hmi", kSelected)), c.sentence);
    EXPECT_EQ(w.state->cache.lock()->size(), std::string(c.sentence) == "ok" ? 1u : 0u);
  }
}

TEST(SolarObservation, MetadataTransfer) {
  // One byte over the metadata limit of 32,000. The last case below pads good JSON with spaces to
  // exactly that size and passes.
  auto too_long = ScriptedReply::json(std::string(32'001, ' '));
  auto not_json = ScriptedReply::json("{");
  // The same good JSON under a text type is refused, so the type counts here as it does for tiles.
  auto typed_text = ScriptedReply::text(metadata().dump());
  // 40,000 bytes break the limit as well, so the status has to be judged before the size.
  auto missing = ScriptedReply::json(std::string(40'000, ' '), 404);
  auto cut = ScriptedReply::json(metadata().dump() + std::string(1000, ' '));
  cut.close_after = 5;
  const struct {
    ScriptedReply reply;
    const char* sentence;
  } cases[] = {
      {too_long, "Observation exceeds size limit"},
      {not_json, "Invalid observation metadata"},
      {typed_text, "Unexpected observation format"},
      {missing, "Helioviewer HTTP 404"},
      {cut, "Incomplete observation"},
      {ScriptedReply::json(metadata().dump() + std::string(32'000 - metadata().dump().size(), ' ')), "ok"},
  };
  for (const auto& c : cases) {
    ObservationWorld w;
    // Replaces the metadata reply alone. The good tiles from the constructor stay, so a failure
    // comes from the metadata.
    w.server.on("/v2/getClosestImage/", c.reply);
    EXPECT_EQ(sentence(w.observe("hmi", kSelected)), c.sentence);
  }
}

TEST(SolarObservation, CacheFreshnessAndEviction) {
  ObservationWorld w;
  auto first = w.observe("hmi", kSelected);
  ASSERT_TRUE(first.ok());
  w.clock->advance(std::chrono::seconds(599));
  auto again = w.observe("hmi", kSelected);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, *first);
  EXPECT_EQ(w.server.request_count(), 5u);
  // At 600 seconds the entry is stale. It is loaded anew in full, metadata and four tiles, which
  // brings the count from 5 to 10.
  w.clock->advance(std::chrono::seconds(1));
  auto renewed = w.observe("hmi", kSelected);
  ASSERT_TRUE(renewed.ok());
  EXPECT_EQ((*renewed)["retrieved"], kNow + 600);
  EXPECT_EQ(w.server.request_count(), 10u);

  // Four more keys: the fifth distinct one evicts the entry stored first.
  for (std::int64_t i = 1; i <= 4; ++i) {
    // A second between calls gives each entry its own stored time. hmi was renewed at kNow + 600
    // and the others follow at 601 to 604, so hmi is the oldest although its key sorts last.
    w.clock->advance(std::chrono::seconds(1));
    ASSERT_TRUE(w.observe("aia171", kSelected - i).ok());
  }
  auto cache = w.state->cache.lock();
  EXPECT_EQ(cache->size(), 4u);
  EXPECT_EQ(cache->count({"hmi", kSelected}), 0u);
  EXPECT_EQ(cache->count({"aia171", kSelected - 1}), 1u);
}

// Two entries share the lowest stored time, 10. The tie goes to aia171, whose key sorts first,
// though hmi was inserted before it.
TEST(SolarObservation, OldestEntryTiesGoToTheFirstKey) {
  ObservationCache cache;
  cache[{"hmi", 5}] = {10, json()};
  cache[{"aia171", 9}] = {10, json()};
  cache[{"aia304", 1}] = {11, json()};
  EXPECT_EQ(oldest_observation_entry(cache)->first, (ObservationKey{"aia171", 9}));
  ObservationCache empty;
  // An empty cache gives end(), so the result has to be compared before it is erased or
  // dereferenced.
  EXPECT_EQ(oldest_observation_entry(empty), empty.end());
}

TEST(SolarObservation, SessionAndCallerChecks) {
  {
    ObservationWorld w;
    // The user differs at the later check, so the finished observation is neither returned nor
    // stored. In the next block just the access details differ, and the answer stands.
    w.gate->script({ScriptedGate::signed_in("user-1", json{{"at", 1}}), ScriptedGate::signed_in("user-2")});
    EXPECT_EQ(sentence(w.observe("hmi", kSelected)), "Session changed while loading observation");
    EXPECT_EQ(w.state->cache.lock()->size(), 0u);
  }
  {
    ObservationWorld w;
    w.gate->script({ScriptedGate::signed_in("user-1", json{{"at", 1}}), ScriptedGate::signed_in("user-1", json{{"at", 2}})});
    EXPECT_EQ(sentence(w.observe("hmi", kSelected)), "ok");
  }
  {
    ObservationWorld w;
    w.gate->script({fail("Sign in with your Passkey first")});
    EXPECT_EQ(sentence(w.observe("hmi", kSelected)), "Sign in with your Passkey first");
    auto other = std::make_shared<commands::FixedCaller>("main", "corvane://localhost/pulse/index.html");
    EXPECT_EQ(sentence(w.call("solar_observation", json{{"channel", "hmi"}, {"time", kSelected}}, other)),
              "Window not authorized");
    // The count covers both calls: neither the failed session nor the refused caller may reach the
    // network.
    EXPECT_EQ(w.server.request_count(), 0u);
  }
  {
    ObservationWorld w;
    // The cache is consulted before the download, so its failure costs no request.
    w.state->cache.lock().poison();
    EXPECT_EQ(sentence(w.observe("hmi", kSelected)), "Observation cache unavailable");
    EXPECT_EQ(w.server.request_count(), 0u);
  }
  {
    ObservationWorld w;
    w.app->drop_blocking = true;
    EXPECT_EQ(sentence(w.observe("hmi", kSelected)), "Observation task unavailable");
  }
  {
    ObservationWorld w;
    // The command has to try this lock, not wait for it: the guard lives until the block ends,
    // after the call has returned.
    auto held = w.state->download.lock();
    EXPECT_EQ(sentence(w.observe("hmi", kSelected)), "Observation download in progress");
  }
}
