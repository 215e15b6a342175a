#include "solar/state.hpp"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::solar;

TEST(PulseViewVisible, HidingClosesTheActiveViewAndPoisonChangesNothing) {
  Guarded<State> g;
  g.lock()->active_until = 500;
  set_pulse_view_visible(g, true);
  EXPECT_TRUE(g.lock()->pulse_visible);
  EXPECT_EQ(g.lock()->active_until, 500u);
  EXPECT_TRUE(feed_gate_open(*g.lock(), 500));
  set_pulse_view_visible(g, false);
  EXPECT_FALSE(g.lock()->pulse_visible);
  EXPECT_EQ(g.lock()->active_until, 0u);
  EXPECT_FALSE(feed_gate_open(*g.lock(), 0));

  g.lock()->active_until = 9;
  g.lock().poison();
  set_pulse_view_visible(g, true);
  EXPECT_FALSE(g.lock()->pulse_visible);
  EXPECT_EQ(g.lock()->active_until, 9u);
}
