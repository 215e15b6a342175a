// Two evaluating threads on one store: the store lock keeps every push and
// every delivery update. Each evaluation saves the store twice, so this runs
// outside the sanitizer build, where a thousand rounds take minutes.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "notifications/testing/recording_toast_sink.hpp"
#include "solar_notifications/evaluator.hpp"
#include "solar_notifications/tests/notice_checks.hpp"

namespace corvane::solar_notifications {
namespace {

using notifications::Notice;
using notifications::State;
using notifications::Store;
using notifications::testing::RecordingToastSink;
using testing::kT;
using testing::ScratchFolder;

TEST(Evaluator, TwoThreadsLoseNoEntryAndRepeatNoId) {
  ScratchFolder folder;
  Store seeded;
  seeded.baseline["holes_time"] = kT;
  State state(folder.store_file(), seeded);
  constexpr int kRounds = 1'000;
  // Another evaluation may hold the store while a toast is shown here.
  RecordingToastSink sink(&state, /*check_store_free=*/false);
  std::thread cmes([&] {
    for (int i = 0; i < kRounds; ++i) {
      const std::uint64_t now = kT + 10 + i;
      evaluate_solar_notifications(state, sink, "cme",
                                   json::array({{{"id", "C" + std::to_string(i)}, {"start", now - 5}}}), false, 0, now);
    }
  });
  std::thread holes([&] {
    for (int i = 0; i < kRounds; ++i) {
      const std::uint64_t now = kT + 10 + i;
      json row = {{"id", "H" + std::to_string(i)}, {"t", now}, {"magneticallySupported", true},
                  {"classification", "inferred"}, {"area", 100}, {"longitude", 40}, {"latitude", 0}};
      evaluate_solar_notifications(state, sink, "holesLocal", json::array({row}), false, 0, now);
    }
  });
  cmes.join();
  holes.join();
  const Store store = *state.store().lock();
  for (int i = 0; i < kRounds; ++i) {
    EXPECT_EQ(store.seen.count("cme:C" + std::to_string(i)), 1u) << i;
    EXPECT_EQ(store.seen.count("hole:H" + std::to_string(i) + ":New magnetically supported candidate"), 1u) << i;
  }
  std::set<std::string> ids;
  for (const Notice& n : store.history) EXPECT_TRUE(ids.insert(n.id).second) << "repeated " << n.id;
  EXPECT_EQ(store.history.size(), 200u);
  EXPECT_EQ(sink.shown().size(), 2u * kRounds);
  for (const Notice& n : store.history) EXPECT_EQ(n.delivery, "Submitted to the desktop") << n.id;
  EXPECT_EQ(notifications::load_notification_store(folder.store_file()), store);
}

}  // namespace
}  // namespace corvane::solar_notifications
