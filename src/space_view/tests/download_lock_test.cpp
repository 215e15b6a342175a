// One image download held on a latch: what the three space-view commands do meanwhile.
#include <gtest/gtest.h>

#include <future>

#include "space_view/ephemeris_command.hpp"
#include "space_view/solar_ephemeris.hpp"
#include "space_view/testing/space_view_fixture.hpp"
#include "space_view/image_command.hpp"
#include "space_view/solar_image.hpp"
#include "space_view/observation_command.hpp"
#include "space_view/solar_observation.hpp"

using namespace corvane;
using corvane::net::testing_http::ScriptedReply;

namespace {

// The downloaders judge the content type on the head, so a scripted body without the right header
// would be refused before it is read.
ScriptedReply typed(std::string body, std::string type) {
  ScriptedReply r;
  r.headers = {{"Content-Type", std::move(type)}};
  r.body = std::move(body);
  return r;
}

}  // namespace

// Each command has its own State, and this test shows that a download held in one does not stall
// the others or cached reads in its own.
TEST(SpaceViewDownloads, AHeldImageDownloadBlocksOnlyOtherImageDownloads) {
  space_view::testing::SpaceViewWorld w;
  auto images = std::make_shared<space_view::solar_images::State>();
  w.app->manage(images);
  w.app->manage(std::make_shared<space_view::solar_observations::State>());
  w.app->manage(std::make_shared<space_view::ephemeris::State>());
  space_view::solar_images::install_solar_image_command(w.dispatcher, w.clock);
  space_view::solar_observations::install_solar_observation_command(w.dispatcher, w.clock);
  space_view::ephemeris::install_solar_ephemeris_command(w.dispatcher, w.clock);

  // Three bytes are the shortest body the image check accepts.
  const std::string jpeg("\xFF\xD8\xFF", 3);
  w.server.on("/assets/img/latest/latest_1024_0171.jpg", typed(jpeg, "image/jpeg"));
  w.server.on("/assets/img/latest/latest_1024_HMII.jpg", typed(jpeg, "image/jpeg"));
  w.server.on("/v2/getClosestImage/",
              ScriptedReply::json(R"({"id":7,"date":"2023-11-14 21:00:00","width":4096,"height":4096,"scale":0.6})"));
  // The explicit length is needed because the literal contains zero bytes, at which a plain C
  // string would end. Its 24 bytes are the minimum the tile check accepts, and 00 00 02 00 twice
  // gives 512 by 512.
  std::string png("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\x02\0\0\0\x02\0", 24);
  w.server.on("/v2/getTile/", typed(png, "image/png"));
  w.server.on("/api/horizons.api",
              ScriptedReply::json(json{{"result", "ICRF KM-S Sun (10)\n$$SOE\n"
                                                  "2460000.5, d, 1, 2, 3, 4, 5, 6,\n"
                                                  "2460000.541666667, d, 1, 2, 3, 4, 5, 6,\n$$EOE"}}
                                      .dump()));
  // Puts aia171 in the cache, so a later request for it can be answered during the held download.
  ASSERT_TRUE(w.call("solar_image", json{{"channel", "aia171"}}).ok());  // checks 1 and 2

  // The hmi download stops in its last session check (check 4), holding the download lock.
  std::promise<void> entered, release;
  // A shared future can be copied into the callback, which a plain future would not allow. The
  // bounded wait keeps a failed assertion from hanging the test for good.
  auto released = release.get_future().share();
  w.gate->on_check([&entered, released](int call) {
    if (call != 4) return;
    entered.set_value();
    released.wait_for(std::chrono::seconds(20));
  });
  commands::testing::AnswerBox held;
  w.dispatcher.invoke_dispatch(
      w.app, commands::Call{"solar_image", json{{"channel", "hmi"}}, w.pulse_page(), held.responder()});
  // Waiting until the callback has been entered ensures the hmi request is already part of the
  // count taken next.
  ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  const std::size_t sent = w.server.request_count();

  // aia193 is not cached, so it would need a download of its own. It is refused at once, and the
  // unchanged count shows that no request went out.
  auto busy = w.call("solar_image", json{{"channel", "aia193"}});
  ASSERT_FALSE(busy.ok());
  EXPECT_EQ(busy.error(), "Solar image download in progress");
  EXPECT_EQ(w.server.request_count(), sent);
  // The manual clock has not moved, so the cached aia171 entry is still fresh and needs no
  // request.
  EXPECT_TRUE(w.call("solar_image", json{{"channel", "aia171"}}).ok());
  EXPECT_EQ(w.server.request_count(), sent);
  // The scripted image of 21:00:00 is 3'400 seconds before this time, inside the six-hour window.
  auto observation = w.call("solar_observation", json{{"channel", "hmi"}, {"time", 1'699'999'000}});
  EXPECT_TRUE(observation.ok()) << observation.error();
  auto ephemeris = w.call("solar_ephemeris", json{{"body", "io"}, {"day", 19'000}});
  EXPECT_TRUE(ephemeris.ok()) << ephemeris.error();
  // One metadata request, four tiles and one Horizons table make six.
  EXPECT_EQ(w.server.request_count(), sent + 6);

  release.set_value();
  auto done = held.wait();
  ASSERT_TRUE(done && done->ok());
  // The two entries are aia171 and hmi; the refused aia193 left nothing behind.
  EXPECT_EQ(images->cache.lock()->size(), 2u);
}
