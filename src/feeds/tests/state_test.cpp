#include "feeds/state.hpp"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::feeds;

TEST(PulseViewVisible, HidingClosesTheActiveViewAndPoisonChangesNothing) {
  State g;
  g.fields.lock()->active_until = 500;
  set_pulse_view_visible(g, true);
  EXPECT_TRUE(g.fields.lock()->pulse_visible);
  EXPECT_EQ(g.fields.lock()->active_until, 500u);
  EXPECT_TRUE(feed_gate_open(*g.fields.lock(), 500));
  set_pulse_view_visible(g, false);
  EXPECT_FALSE(g.fields.lock()->pulse_visible);
  EXPECT_EQ(g.fields.lock()->active_until, 0u);
  EXPECT_FALSE(feed_gate_open(*g.fields.lock(), 0));

  g.fields.lock()->active_until = 9;
  g.fields.lock().poison();
  set_pulse_view_visible(g, true);
  EXPECT_FALSE(g.fields.lock()->pulse_visible);
  EXPECT_EQ(g.fields.lock()->active_until, 9u);
}

TEST(FeedStore, SharedCopiesNeverChange) {
  corvane::feeds::FeedStore store;
  store["kp"].data = 1;
  auto copy = store.share();
  store["kp"].data = 2;  // written after the copy was taken
  store.put("mag", {});
  EXPECT_EQ(copy.at("kp")->data, 1);
  EXPECT_EQ(copy.count("mag"), 0u);
  EXPECT_EQ(store.at("kp").data, 2);
  copy.clear();
  corvane::feeds::Feed& again = store["kp"];  // unshared now: written in place
  again.failures = 3;
  EXPECT_EQ(store.at("kp").failures, 3u);
  EXPECT_EQ(store.find("none"), nullptr);
  EXPECT_THROW(store.at("none"), std::out_of_range);
}
