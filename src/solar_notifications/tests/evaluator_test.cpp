/*
 * Runs evaluate_solar_notifications from a feed key and its data to the saved store. The key picks
 * a rule, the rule pushes notices into the store, and their bodies gain a closing sentence. The
 * notices then reach the sink with delivery still pending, and the outcome is written to their
 * history entries and saved. The tests compare three places that must agree: what the sink was
 * shown, the store in memory and the store read back from its file.
 */
#include "solar_notifications/evaluator.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "notifications/testing/recording_toast_sink.hpp"
#include "solar_notifications/push_record.hpp"
#include "solar_notifications/tests/notice_checks.hpp"

namespace corvane::solar_notifications {
namespace {

namespace fs = std::filesystem;
using notifications::Notice;
using notifications::State;
using notifications::Store;
using notifications::testing::RecordingToastSink;
using notifications::testing::ToastOutcome;
using testing::kT;
using testing::ScratchFolder;

constexpr std::uint64_t kNow = kT + 100;

// With kNow 100 s after kT, this row lies inside the one-hour window of the warnings rule.
json warning_rows() {
  return json::array({{{"id", "K05W"}, {"t", kT}, {"g", 1}, {"message", "WARNING: K 5"}}});
}

// The member order matters: folder gives the path for state, and sink takes the raw pointer of
// state. Destruction runs in reverse, so sink goes before state and the folder goes last.
struct Evaluation {
  ScratchFolder folder;
  std::unique_ptr<State> state;
  RecordingToastSink sink;

  explicit Evaluation(Store store = {})
      : state(std::make_unique<State>(folder.store_file(), std::move(store))), sink(state.get()) {}

  // With the defaults the Kp is unknown and there is no aurora rule, so the aurora key does
  // nothing.
  void run(std::string_view key, const json& data, bool kp_known = false, double kp = 0, std::uint64_t now = kNow,
           const AuroraRule& aurora = {}) {
    evaluate_solar_notifications(*state, sink, key, data, kp_known, kp, now, aurora);
  }
  // Copies the store and releases the lock before the caller compares. saved() reads the file
  // instead, so comparing the two shows whether the last change reached the disk.
  Store store() { return *state->store().lock(); }
  Store saved() { return notifications::load_notification_store(folder.store_file()); }
};

// Without these marks the first alerts or forecast evaluation only initialises and gives no
// notice, so a test that expects one starts from this store.
Store initialised() {
  Store s;
  s.baseline["warnings_initialized"] = true;
  s.baseline["forecast_initialized"] = true;
  return s;
}

TEST(Evaluator, FirstEvaluationsAreSilentExceptCmes) {
  Evaluation e;
  // The store has no baseline yet, so these four evaluations record their starting point and push
  // nothing. A CME has no such step and is announced at once.
  e.run("scales", {{"t", kT}, {"g", 4}});
  e.run("forecast", json::array({{{"t", kNow + 600}, {"kp", 8.0}}}));
  e.run("alerts", warning_rows());
  e.run("holesLocal", json::array({{{"id", "A"}, {"t", kT}, {"magneticallySupported", true},
                                    {"classification", "inferred"}}}));
  EXPECT_TRUE(e.sink.shown().empty());
  e.run("cme", json::array({{{"id", "C1"}, {"start", kT}}}));
  ASSERT_EQ(e.sink.shown().size(), 1u);
  EXPECT_EQ(e.sink.shown()[0].id, "cme:C1");
  EXPECT_EQ(e.saved(), e.store()) << "every evaluation saves";
}

TEST(Evaluator, BodiesGainTheCurrentKpAndTheInputObservation) {
  // The Kp is printed with one decimal, 4.33 as 4.3 and 4.24 as 4.2, and reads unavailable when
  // known is false, even if a value is passed. The scales and aurora tails name the time of the
  // observation, kT, not that of the evaluation 100 s later.
  struct Case {
    const char* key;
    json data;
    bool known;
    double kp;
    std::string tail;
  } cases[] = {
      {"alerts", warning_rows(), true, 4.33, "WARNING: K 5 Current estimated Kp: 4.3."},
      {"alerts", warning_rows(), false, 4.33, "WARNING: K 5 Current estimated Kp: unavailable."},
      {"forecast", json::array({{{"t", kNow + 600}, {"kp", 6.0}}}), true, 4.24,
       "UTC. Current estimated Kp: 4.2."},
      {"scales", {{"t", kT}, {"g", 2}}, true, 4.3, "Observation: 2025-03-01 07:05 UTC."},
      {"aurora", json::object(), false, 0, "aurora body. Input observation 2025-03-01 07:05 UTC."},
  };
  // This rule ignores its data, which is an empty object, so the 07:05 in the aurora tail comes
  // from the notice's own time, kT.
  AuroraRule aurora = [](Store& store, const json&, KpReading, std::uint64_t now) {
    std::vector<Notice> out;
    push_notice(out, store, testing::pending("aurora:x", "aurora", "Aurora", "aurora body.", kT, {{"kind", "aurora"}}),
                now);
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Store store = initialised();
    // A G0 record from 300 s earlier makes G2 at kT a rise. Without it the scales case would only
    // initialise.
    store.baseline["storm"] = json{{"t", kT - 300}, {"g", 0}};
    Evaluation e(store);
    e.run(c.key, c.data, c.known, c.kp, kNow, aurora);
    ASSERT_EQ(e.sink.shown().size(), 1u);
    const Notice shown = e.sink.shown()[0];
    EXPECT_TRUE(shown.body.ends_with(c.tail)) << shown.body;
    EXPECT_EQ(e.store().history.at(0).body, shown.body) << "the history holds the same body";
    EXPECT_EQ(e.saved().history.at(0).body, shown.body);
  }
}

TEST(Evaluator, AuroraWithoutItsRuleAndOtherKeysDoNothing) {
  Evaluation e;
  // The key holes is not holesLocal: under holesLocal even an empty list would set holes_time,
  // while these keys leave the store equal to a new one.
  for (const char* key : {"aurora", "kp", "holes", ""}) e.run(key, json::array());
  EXPECT_TRUE(e.sink.shown().empty());
  EXPECT_EQ(e.store(), Store{});
  EXPECT_FALSE(fs::exists(e.folder.store_file())) << "nothing to save";
}

TEST(Evaluator, DeliveryIsRecordedOnTheHistoryEntry) {
  Evaluation e;
  // The sink takes one scripted outcome per toast, in order: success, failure at once, and a
  // failure reported before the evaluation writes its own result. The starts kT, kT - 1 and kT - 2
  // fix the order, so A meets the first outcome, B the second and C the third.
  e.sink.script({});
  e.sink.script({.failure = "No notification server", .late_failure = std::nullopt});
  e.sink.script({.failure = std::nullopt, .late_failure = "Notification expired"});
  e.run("cme", json::array({{{"id", "A"}, {"start", kT}}, {{"id", "B"}, {"start", kT - 1}},
                            {{"id", "C"}, {"start", kT - 2}}}));
  ASSERT_EQ(e.sink.shown().size(), 3u);
  for (const Notice& n : e.sink.shown()) EXPECT_EQ(n.delivery, "pending") << "shown before the update";
  const Store store = e.store();
  ASSERT_EQ(store.history.size(), 3u);
  EXPECT_EQ(store.history[0].delivery, "Submitted to the desktop");
  EXPECT_EQ(store.history[1].delivery, "Desktop delivery failed: No notification server");
  EXPECT_EQ(store.history[2].delivery, "Desktop delivery failed: Notification expired")
      << "a failure reported before the update survives it";
  EXPECT_EQ(e.saved(), store);
  // A and C were shown and B was not. C's toast counts although its failure came afterwards.
  EXPECT_EQ(e.state->toast_count(), 2u) << "only shown toasts are kept";

  // A failure reported later overwrites the success.
  notifications::record_delivery_failure(*e.state, "cme:A", "Dismissed by the server");
  EXPECT_EQ(e.saved().history[0].delivery, "Desktop delivery failed: Dismissed by the server");
}

TEST(Evaluator, TheToastListKeepsThe200Newest) {
  Evaluation e;
  // Each run brings one new id, so the limit of three per evaluation never delays a notice.
  for (int i = 0; i < 201; ++i) e.run("cme", json::array({{{"id", "C" + std::to_string(i)}, {"start", kT}}}));
  auto toasts = e.sink.toasts();
  ASSERT_EQ(toasts.size(), 201u);
  EXPECT_EQ(e.state->toast_count(), 200u);
  // expired() turns true once no owner is left, so the state held the last reference to the first
  // toast.
  EXPECT_TRUE(toasts.front().expired()) << "the 201st releases the first";
  EXPECT_FALSE(toasts[1].expired());
}

TEST(Evaluator, AFailedSaveChangesNothingElse) {
  ScratchFolder folder;
  // A folder the store cannot be written into: read-only, or missing for
  // root, who writes into read-only folders all the same.
  const fs::path store_folder = folder.path / "store";
  if (geteuid() != 0) {
    fs::create_directory(store_folder);
    // The missing write permission stops the save, while owner execute still lets fs::exists below
    // look up a path inside the folder.
    fs::permissions(store_folder, fs::perms::owner_read | fs::perms::owner_exec);
  }
  State state(store_folder / "solar-notifications-v1.json", Store{});
  RecordingToastSink sink(&state);
  evaluate_solar_notifications(state, sink, "cme", json::array({{{"id", "A"}, {"start", kT}}}), false, 0, kNow);
  ASSERT_EQ(sink.shown().size(), 1u);
  const Store store = *state.store().lock();
  ASSERT_EQ(store.history.size(), 1u);
  EXPECT_EQ(store.history[0].delivery, "Submitted to the desktop");
  // The id stays in seen in memory, so a later evaluation on this state does not announce it
  // again, even with no file.
  EXPECT_EQ(store.seen.count("cme:A"), 1u);
  EXPECT_EQ(state.toast_count(), 1u);
  EXPECT_FALSE(fs::exists(state.path()));
}

TEST(Evaluator, APoisonedStoreSkipsTheEvaluation) {
  Evaluation e;
  e.state->store().lock().poison();
  // On a healthy store this CME would be announced at the first evaluation, so an empty sink shows
  // that the rule's result never got out.
  e.run("cme", json::array({{{"id", "A"}, {"start", kT}}}));
  EXPECT_TRUE(e.sink.shown().empty());
}

// A row carries its contour; copies of whole rows under "hole:" once grew
// the store past its read limit, and the next start lost every setting.
TEST(Evaluator, ManyHolesKeepTheStoreReadable) {
  Store start;
  start.settings.cme = false;
  start.settings.regions = {"NO"};
  Evaluation e(start);
  json contour = json::array();
  for (int k = 0; k < 300; ++k) contour.push_back(json::array({-12.345678 + k * 0.01, 23.456789 - k * 0.01}));
  // The rows are a minute apart and span 499 * 60 = 29,940 s, well under the seven days after
  // which copies expire, so all 500 copies are in the store at the end.
  for (int i = 0; i < 500; ++i) {
    const std::uint64_t now = kT + 60 * static_cast<std::uint64_t>(i);
    json row = {{"id", "CV-CH-" + std::to_string(now) + "-" + std::to_string(i)},
                {"t", now},
                {"firstObserved", now},
                {"points", contour},
                {"longitude", 40.123456},
                {"latitude", -20.654321},
                {"carringtonLongitude", 201.987654},
                {"area", 12'345.6789},
                {"areaUnit", "Mm\u00b2"},
                {"source", "Local Vorstal HFCM \u00b7 NASA SDO"},
                {"channel", "AIA 193 / 211 \u00c5 + HMI"},
                {"classification", "inferred"},
                {"confidence", "Magnetically supported"},
                {"magneticallySupported", true},
                {"magneticCoverage", 0.93},
                {"magneticImbalance", 0.41},
                {"magneticTime", now},
                {"magneticQuality", 0},
                {"polarity", "Positive"},
                {"areaChangePercent", nullptr},
                {"confidenceNote", "Algorithmic classification, not a calibrated probability or direct open-field "
                                   "measurement. Near-limb magnetic coverage may be insufficient."}};
    e.run("holesLocal", json::array({row}), false, 0, now);
  }
  // Whole rows would hold 500 * 300 = 150,000 contour points at 20 or more characters each, at
  // least 3,000,000 bytes, so the limit fails if the contour is ever copied.
  EXPECT_LT(fs::file_size(e.folder.store_file()), 1'000'000u);
  const Store restarted = e.saved();
  EXPECT_FALSE(restarted.settings.cme) << "a restart keeps the settings";
  EXPECT_EQ(restarted.settings.regions, std::vector<std::string>{"NO"});
  // The first list only records. The other 499 each announce a new candidate, and the history
  // keeps the newest 200.
  EXPECT_EQ(restarted.history.size(), 200u);
}

}  // namespace
}  // namespace corvane::solar_notifications
