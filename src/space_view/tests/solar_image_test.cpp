/*
 * Drives the solar_image command through a scripted server, gate and clock, from a channel name to
 * a base64 data URI with fields about its origin. ImageWorld keeps the State it shares with the
 * command, so tests can look into the cache after a call. A picture is stored after a good
 * download and a passed session check, served unchanged below 300 seconds, then revalidated with
 * If-Modified-Since. The failure cases pin which error sentence wins when several checks could
 * reject a reply.
 */
#include "space_view/solar_image.hpp"

#include <gtest/gtest.h>

#include "core/base64.hpp"
#include "space_view/testing/space_view_fixture.hpp"
#include "space_view/image_command.hpp"

using namespace corvane;
using corvane::pulse_gate::testing::ScriptedGate;
using corvane::net::testing_http::ScriptedReply;

namespace {

// Starts with FF D8 FF, the three bytes the command looks for; the rest need not be a decodable
// picture.
const std::string kJpeg = std::string("\xFF\xD8\xFF\xE0", 4) + "jpeg body";
constexpr const char* kHmiPath = "/assets/img/latest/latest_1024_HMII.jpg";

ScriptedReply jpeg(std::string body = kJpeg, std::string type = "image/jpeg") {
  ScriptedReply r;
  r.headers = {{"Content-Type", std::move(type)}};
  r.body = std::move(body);
  return r;
}

// The test and app share one State. A test that swaps app for a new one has to manage this state
// and the gate again, as the stalled case does.
struct ImageWorld : space_view::testing::SpaceViewWorld {
  std::shared_ptr<space_view::solar_images::State> state = std::make_shared<space_view::solar_images::State>();
  ImageWorld() {
    app->manage(state);
    space_view::solar_images::install_solar_image_command(dispatcher, clock);
  }
  commands::Answer image(const std::string& channel) { return call("solar_image", json{{"channel", channel}}); }
  // The temporary guard is released at the end of the statement, so the next command can take the
  // lock.
  bool cached(const std::string& channel) { return state->cache.lock()->count(channel) == 1; }
};

std::string sentence(const commands::Answer& a) { return a.ok() ? "ok" : a.error(); }

}  // namespace

// The channels share one world, each under its own cache key, so six requests are expected. A
// shared key would let one channel be answered with another's picture.
TEST(SolarImage, SixChannelsAtTheirUrls) {
  ImageWorld w;
  const struct {
    const char* channel;
    const char* host;
    const char* path;
  } cases[] = {
      {"synoptic", "services.swpc.noaa.gov", "/images/synoptic-map.jpg"},
      {"aia171", "sdo.gsfc.nasa.gov", "/assets/img/latest/latest_1024_0171.jpg"},
      {"aia193", "sdo.gsfc.nasa.gov", "/assets/img/latest/latest_1024_0193.jpg"},
      {"aia211", "sdo.gsfc.nasa.gov", "/assets/img/latest/latest_1024_0211.jpg"},
      {"aia304", "sdo.gsfc.nasa.gov", "/assets/img/latest/latest_1024_0304.jpg"},
      {"hmi", "sdo.gsfc.nasa.gov", kHmiPath},
  };
  for (const auto& c : cases) {
    auto reply = jpeg();
    // fileModified must echo this text unchanged, while observed stays null because the
    // acquisition time is only printed in the picture.
    reply.headers.emplace_back("Last-Modified", "Fri, 18 Dec 2026 10:00:00 GMT");
    w.server.on(c.path, reply);
    auto a = w.image(c.channel);
    ASSERT_TRUE(a.ok()) << c.channel << ": " << a.error();
    const std::string url = std::string("https://") + c.host + c.path;
    EXPECT_EQ((*a)["url"], url);
    // Path and Host are checked apart because one scripted server answers for both hosts.
    EXPECT_EQ(w.server.requests().back().target, c.path);
    EXPECT_EQ(w.server.requests().back().header("Host"), c.host);
    EXPECT_EQ(a->dump(), json({{"channel", c.channel},
                               {"url", url},
                               {"image", "data:image/jpeg;base64," + base64::encode(kJpeg)},
                               {"retrieved", 1'700'000'000},
                               {"fileModified", "Fri, 18 Dec 2026 10:00:00 GMT"},
                               {"observed", nullptr},
                               {"classification", "OBSERVED IMAGE"},
                               {"note",
                                "Acquisition timestamp is printed in the original image (may use TAI). HTTP "
                                "Last-Modified is a file timestamp, not acquisition time. No historical alignment "
                                "or far-side reconstruction."}})
                             .dump());
  }
  EXPECT_EQ(w.server.request_count(), 6u);
  // Keys in byte order.
  auto a = w.image("hmi");
  // The clock has not moved since hmi was stored, so this answer comes from the cache and must
  // carry the same full set of keys.
  std::vector<std::string> keys;
  for (auto it = a->begin(); it != a->end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"channel", "classification", "fileModified", "image", "note", "observed",
                                            "retrieved", "url"}));
}

TEST(SolarImage, UnknownChannelSendsNothing) {
  ImageWorld w;
  // Names match exactly: upper case, a bare prefix or a trailing space is refused.
  for (const char* channel : {"AIA171", "aia", "", "aia171 "}) EXPECT_EQ(sentence(w.image(channel)), "Unsupported solar image channel");
  EXPECT_EQ(w.server.request_count(), 0u);
}

// Two times are at work: when the picture was downloaded, which the answer reports as retrieved,
// and when it was last confirmed, from which freshness counts. Requests fall at 0, 300 and 600
// seconds; the calls at 299 and 599 are served from the cache.
TEST(SolarImage, FreshForLessThan300SecondsThenRevalidated) {
  ImageWorld w;
  auto reply = jpeg();
  reply.headers.emplace_back("Last-Modified", "Fri, 18 Dec 2026 10:00:00 GMT");
  w.server.on(kHmiPath, reply);
  ASSERT_TRUE(w.image("hmi").ok());
  w.clock->advance(std::chrono::seconds(299));
  auto again = w.image("hmi");
  ASSERT_TRUE(again.ok());
  EXPECT_EQ((*again)["retrieved"], 1'700'000'000);
  EXPECT_EQ(w.server.request_count(), 1u);

  w.clock->advance(std::chrono::seconds(1));
  // This 304 brings no picture, no Content-Type and no Last-Modified, so the answer has to come
  // from the stored copy.
  ScriptedReply not_modified;
  not_modified.status = 304;
  w.server.on(kHmiPath, not_modified);
  auto revalidated = w.image("hmi");
  ASSERT_TRUE(revalidated.ok()) << revalidated.error();
  ASSERT_EQ(w.server.request_count(), 2u);
  EXPECT_EQ(w.server.requests()[1].header("If-Modified-Since"), "Fri, 18 Dec 2026 10:00:00 GMT");
  EXPECT_EQ((*revalidated)["retrieved"], 1'700'000'000);  // the earlier download's
  EXPECT_EQ(*revalidated, *again);
  // The 304 restarted the 300 s.
  w.clock->advance(std::chrono::seconds(299));
  EXPECT_TRUE(w.image("hmi").ok());
  EXPECT_EQ(w.server.request_count(), 2u);
  w.clock->advance(std::chrono::seconds(1));
  EXPECT_TRUE(w.image("hmi").ok());
  EXPECT_EQ(w.server.request_count(), 3u);
}

TEST(SolarImage, ClockSetBackDoesNotKeepAnOldImageFresh) {
  ImageWorld w;
  w.server.on(kHmiPath, jpeg());
  ASSERT_TRUE(w.image("hmi").ok());
  // The stored time now lies 10 seconds ahead, an age of -10. A bare age < 300 test would accept
  // that and stretch the copy's life by the size of the clock change, so a negative age has to
  // count as stale.
  w.clock->set_unix(1'700'000'000 - 10);
  ASSERT_TRUE(w.image("hmi").ok());
  EXPECT_EQ(w.server.request_count(), 2u);
}

// With an empty cache there is nothing a 304 could refer to, so it is an error and not an empty
// picture.
TEST(SolarImage, NotModifiedWithoutACopyFails) {
  ImageWorld w;
  ScriptedReply not_modified;
  not_modified.status = 304;
  w.server.on(kHmiPath, not_modified);
  EXPECT_EQ(sentence(w.image("hmi")), "Missing cached observation");
  EXPECT_FALSE(w.cached("hmi"));
}

// A Last-Modified that is not plain ASCII does not cost the picture. fileModified becomes null,
// and the next request goes out without a condition, so it is a full download.
TEST(SolarImage, NonAsciiLastModifiedIsDroppedAndNotSentBack) {
  ImageWorld w;
  auto reply = jpeg();
  reply.headers.emplace_back("Last-Modified", "Fri, 18 Dec 2026 10:00:00 GMT\xC3\xA9");
  w.server.on(kHmiPath, reply);
  auto a = w.image("hmi");
  ASSERT_TRUE(a.ok());
  EXPECT_TRUE((*a)["fileModified"].is_null());
  w.clock->advance(std::chrono::seconds(300));
  ASSERT_TRUE(w.image("hmi").ok());
  ASSERT_EQ(w.server.request_count(), 2u);
  EXPECT_FALSE(w.server.requests()[1].header("If-Modified-Since"));
}

TEST(SolarImage, BodyLimitsAndJpegMarker) {
  const std::string soi("\xFF\xD8\xFF", 3);
  // The limit depends on the channel: 1,500,000 bytes for hmi and 6,000,000 for synoptic, both
  // inclusive. A body is three marker bytes plus filler, so 3 + 1,499,997 just passes for hmi and
  // one byte more fails. The marker alone is accepted, two of its bytes are not. Size and marker
  // failures share one sentence.
  const struct {
    const char* channel;
    const char* path;
    std::string body;
    const char* sentence;
  } cases[] = {
      {"hmi", kHmiPath, soi + std::string(1'500'000 - 3, 'x'), "ok"},
      {"hmi", kHmiPath, soi + std::string(1'500'001 - 3, 'x'), "Invalid or oversized NASA image"},
      {"synoptic", "/images/synoptic-map.jpg", soi + std::string(6'000'000 - 3, 'x'), "ok"},
      {"synoptic", "/images/synoptic-map.jpg", soi + std::string(6'000'001 - 3, 'x'), "Invalid or oversized NASA image"},
      {"hmi", kHmiPath, soi, "ok"},
      {"hmi", kHmiPath, std::string("\xFF\xD8", 2), "Invalid or oversized NASA image"},
      {"hmi", kHmiPath, std::string("\x89PNG\r\n\x1A\n", 8), "Invalid or oversized NASA image"},
      {"hmi", kHmiPath, "", "Invalid or oversized NASA image"},
  };
  for (const auto& c : cases) {
    ImageWorld w;
    w.server.on(c.path, jpeg(c.body));
    auto a = w.image(c.channel);
    EXPECT_EQ(sentence(a), c.sentence) << c.channel << " " << c.body.size();
    EXPECT_EQ(w.cached(c.channel), a.ok());
    if (a.ok()) {
      EXPECT_EQ((*a)["image"], "data:image/jpeg;base64," + base64::encode(c.body));
    }
  }
}

TEST(SolarImage, ContentTypeJudgedOnTheHead) {
  // The value must begin with image/jpeg, ten characters, and parameters may follow. A shorter
  // value must not be compared past its end. Non-ASCII text makes the header unusable even after a
  // matching start.
  const struct {
    const char* type;
    const char* sentence;
  } cases[] = {
      {"image/jpeg", "ok"},
      {"image/jpeg; q=1", "ok"},
      {"image/jpg", "Unexpected NASA image format"},
      {"image/png", "Unexpected NASA image format"},
      {"text/html", "Unexpected NASA image format"},
      {"image/jpe", "Unexpected NASA image format"},  // 9 characters
      {"image/jpeg; n=\xC3\xA9", "Unexpected NASA image format"},
  };
  for (const auto& c : cases) {
    ImageWorld w;
    w.server.on(kHmiPath, jpeg(kJpeg, c.type));
    EXPECT_EQ(sentence(w.image("hmi")), c.sentence) << c.type;
  }
  ImageWorld w;
  // A missing Content-Type is refused like a wrong one, although the body is good.
  ScriptedReply untyped;
  untyped.body = kJpeg;
  w.server.on(kHmiPath, untyped);
  EXPECT_EQ(sentence(w.image("hmi")), "Unexpected NASA image format");
}

TEST(SolarImage, StatusAndBrokenTransfers) {
  ImageWorld w;
  // This body would fail the size and type checks as well, so the status has to be judged first
  // for the 404 to be reported.
  auto large_404 = jpeg(std::string(2'000'000, 'x'), "text/html");
  large_404.status = 404;
  w.server.on(kHmiPath, large_404);
  EXPECT_EQ(sentence(w.image("hmi")), "NASA image HTTP 404");
  auto redirect = jpeg("", "text/html");
  redirect.status = 302;
  // The target is on the same host, yet the redirect is reported as an error. The count of two
  // below, one request per call, shows that it was not followed.
  redirect.headers.emplace_back("Location", "https://sdo.gsfc.nasa.gov/elsewhere.jpg");
  w.server.on(kHmiPath, redirect);
  EXPECT_EQ(sentence(w.image("hmi")), "NASA image HTTP 302");
  EXPECT_EQ(w.server.request_count(), 2u);

  // The head is good and the bytes that arrive begin like a JPEG, so only the early end of the
  // transfer tells this from a whole picture.
  auto cut = jpeg(kJpeg + std::string(1000, 'x'));
  cut.close_after = 10;
  w.server.on(kHmiPath, cut);
  EXPECT_EQ(sentence(w.image("hmi")), "Incomplete NASA image");

  // With no body at all the error is still the broken transfer, not the missing JPEG marker.
  cut.close_after = 0;
  w.server.on(kHmiPath, cut);
  EXPECT_EQ(sentence(w.image("hmi")), "Incomplete NASA image");

  // A head and then silence: the total time limit ends the body read. The
  // limit leaves room for the handshake on a loaded machine.
  ImageWorld stalled;
  auto quick = stalled.settings();
  quick.space.image_total_timeout = std::chrono::milliseconds(2000);
  // The time limit belongs to the app's settings, so a shorter one needs a new app. That app
  // starts without managed objects: the state goes in again, and the gate as SessionGate rather
  // than as the scripted class.
  stalled.app = std::make_shared<commands::testing::TestApp>(quick);
  stalled.app->manage(stalled.state);
  stalled.app->manage<pulse_gate::SessionGate>(stalled.gate);
  auto silent = jpeg();
  silent.stall_after_headers = true;
  stalled.server.on(kHmiPath, silent);
  EXPECT_EQ(sentence(stalled.image("hmi")), "Incomplete NASA image");
  EXPECT_FALSE(stalled.cached("hmi"));

  auto refused = w.settings();
  // Sends connections for this host to port 1 of the local machine, where they are expected to be
  // refused. Failing before a response head has its own sentence, different from that of a broken
  // body.
  refused.http.connect_to = {"sdo.gsfc.nasa.gov:443:127.0.0.1:1"};
  ImageWorld elsewhere;
  elsewhere.app = std::make_shared<commands::testing::TestApp>(refused);
  elsewhere.app->manage(elsewhere.state);
  elsewhere.app->manage<pulse_gate::SessionGate>(elsewhere.gate);
  EXPECT_EQ(sentence(elsewhere.image("hmi")), "Observation image unavailable");
  // By now w has been through the 404, the redirect and both cut transfers, and none of them left
  // a picture.
  EXPECT_FALSE(w.cached("hmi"));
}

TEST(SolarImage, ThirdCheckDecidesWhetherTheImageIsKept) {
  // The last check comes after the download, so the picture is already there when the session
  // turns out to have ended or changed. It must then be dropped, neither returned nor stored.
  const struct {
    Result<pulse_gate::PassedCheck> last;
    const char* sentence;
  } cases[] = {
      {fail("Sign in with your Passkey first"), "Sign in with your Passkey first"},
      {ScriptedGate::signed_in("user-2"), "Session changed while loading image"},
      // Another key of the access reply may change between checks of one session.
      {ScriptedGate::signed_in("user-1", json{{"expires", 99}}), "ok"},
  };
  for (const auto& c : cases) {
    ImageWorld w;
    w.server.on(kHmiPath, jpeg());
    w.gate->script({ScriptedGate::signed_in("user-1", json{{"expires", 1}}), c.last});
    EXPECT_EQ(sentence(w.image("hmi")), c.sentence);
    EXPECT_EQ(w.cached("hmi"), std::string(c.sentence) == "ok");
  }
}

TEST(SolarImage, NotModifiedAnswerIsCheckedAgainstTheSession) {
  ImageWorld w;
  w.server.on(kHmiPath, jpeg());
  ASSERT_TRUE(w.image("hmi").ok());
  w.clock->advance(std::chrono::seconds(400));
  ScriptedReply not_modified;
  not_modified.status = 304;
  w.server.on(kHmiPath, not_modified);
  w.gate->script({ScriptedGate::signed_in("user-1"), ScriptedGate::signed_in("user-2")});
  EXPECT_EQ(sentence(w.image("hmi")), "Session changed");
  // The entry survives with its first time. Had the 304 been applied before the session check,
  // this would read 1,700,000,400.
  EXPECT_EQ(w.state->cache.lock()->at("hmi").stored_at, 1'700'000'000);
}

TEST(SolarImage, GateAndCallerFirst) {
  ImageWorld w;
  w.server.on(kHmiPath, jpeg());
  w.gate->script({fail("Sign in with your Passkey first")});
  EXPECT_EQ(sentence(w.image("hmi")), "Sign in with your Passkey first");
  w.gate->script({ScriptedGate::signed_in("user-1")});
  // The gate would let this call through, but the caller is judged first: checks() stays at 1,
  // which comes from the call before.
  auto other = std::make_shared<commands::FixedCaller>("pulse", "corvane://localhost/index.html");
  EXPECT_EQ(sentence(w.call("solar_image", json{{"channel", "hmi"}}, other)), "Window not authorized");
  EXPECT_EQ(w.server.request_count(), 0u);
  EXPECT_EQ(w.gate->checks(), 1);
}

TEST(SolarImage, PoisonedCacheAndDroppedWork) {
  ImageWorld w;
  w.server.on(kHmiPath, jpeg());
  w.state->cache.lock().poison();
  EXPECT_EQ(sentence(w.image("hmi")), "Image cache unavailable");
  EXPECT_EQ(w.server.request_count(), 0u);

  ImageWorld dropped;
  dropped.app->drop_blocking = true;
  EXPECT_EQ(sentence(dropped.image("hmi")), "Image task unavailable");
  // A count of zero shows that the session check is part of the dropped work.
  EXPECT_EQ(dropped.gate->checks(), 0);

  ImageWorld poisoned_lock;
  // A poisoned download lock is answered with the busy sentence, unlike a poisoned cache, which
  // has its own.
  poisoned_lock.state->download.lock().poison();
  EXPECT_EQ(sentence(poisoned_lock.image("hmi")), "Solar image download in progress");
}

TEST(SolarImage, GateThatThrowsIsUnjoinedWork) {
  ImageWorld w;
  // The exception must end as the sentence used for dropped work instead of escaping from the
  // command.
  w.gate->on_check([](int) { throw std::runtime_error("worker failed"); });
  EXPECT_EQ(sentence(w.image("hmi")), "Image task unavailable");
}
