/*
 * Runs the whole limiter against fake GPUs and a fake miner that share one manual clock, and
 * compares the exact list of limits set, each with its time, GPU and watts. A run goes through a
 * first query, an initial lowering, a sample every 3 s that may cut further, and a restore when
 * the miner ends or an error stops it. Most expected times therefore fall on multiples of three or
 * on the miner's end.
 */
#include "gpu_power/power_limiter.hpp"

#include <gtest/gtest.h>

#include "gpu_power/testing/fake_gpus.hpp"

namespace corvane::gpu_power {
namespace {

using namespace std::chrono_literals;
using testing::FakeGpus;
using testing::FakeMiner;
using testing::LimitSet;

const std::string kA = "GPU-aaaaaaaa-0000-0000-0000-000000000001";
const std::string kB = "GPU-bbbbbbbb-0000-0000-0000-000000000002";

// A temperature curve that ignores the elapsed time it is given.
auto constant(double celsius) {
  return [celsius](std::chrono::milliseconds) { return celsius; };
}

// One limiter run on its own clock. The clock must stay declared before the GPUs, which are built
// from it, since members are initialised in declaration order. Set up the GPUs before calling go,
// which returns only when the run is over.
struct LimiterRun {
  ManualClock clock;
  FakeGpus gpus{clock};
  int code = -1;
  void go(std::chrono::milliseconds miner_ends) {
    FakeMiner miner(clock, miner_ends);
    code = limit_gpu_power(gpus.smi(), miner, clock, LimiterTimings{});
  }
};

TEST(PowerLimiter, LowersToTheTargetAndRestoresWhenTheMinerEnds) {
  LimiterRun r;
  // The values are the current limit, default, minimum and maximum in watts; an optional fifth
  // gives the temperature at an elapsed time.
  r.gpus.gpus[kA] = {300, 300, 100, 350};
  r.go(2s);
  EXPECT_EQ(r.code, kLimiterDone);
  // 87 % of 300 is 261. The miner ends before the first sample at 3 s, so only the restore
  // follows.
  EXPECT_EQ(r.gpus.sets, (std::vector<LimitSet>{{0ms, kA, 261}, {2s, kA, 300}}));
}

TEST(PowerLimiter, SkipsGpusOutsideTheirOwnRangeOrWithoutFiveUsableFields) {
  LimiterRun r;
  r.gpus.gpus[kA] = {300, 300, 0, 350};             // minimum 0
  r.gpus.gpus[kB] = {360, 300, 100, 350};           // current above the maximum
  // Of the rows without a remark, one has [N/A] where a decimal must stand and the other an id
  // that is no full UUID.
  r.gpus.extra_rows = {"GPU-cccccccc-0000-0000-0000-000000000003, 90, 300, 100, 350",  // below the minimum
                       "GPU-dddddddd-0000-0000-0000-000000000004, 300, 300, 100",      // four fields
                       "GPU-eeeeeeee-0000-0000-0000-000000000005, [N/A], 300, 100, 350",
                       "GPU-0, 300, 300, 100, 350",
                       "GPU-ffffffff-0000-0000-0000-000000000006, 300, 400, 100, 350"};  // default above the maximum
  r.go(10s);
  EXPECT_EQ(r.code, kLimiterDone);
  EXPECT_TRUE(r.gpus.sets.empty());
  EXPECT_EQ(r.gpus.calls.size(), 1u) << "nothing to watch: no sample";
}

TEST(PowerLimiter, AGpuAlreadyBelowItsTargetIsOnlyWatched) {
  LimiterRun r;
  // The step comes from the default of 300, not the current 200: 9 W, hence 191. The restore goes
  // back to the 200 found at the start, not to the default.
  r.gpus.gpus[kA] = {200, 300, 100, 350, [](auto t) { return t >= 6s ? 81.0 : 60.0; }};
  r.go(7s);
  // Not raised to 261; cut by one step once it runs at 81 degrees, then put back.
  EXPECT_EQ(r.gpus.sets, (std::vector<LimitSet>{{6s, kA, 191}, {7s, kA, 200}}));
}

TEST(PowerLimiter, BelowEightyAHotGpuIsCutOnlyEveryTwentySeconds) {
  LimiterRun r;
  r.gpus.gpus[kA] = {300, 300, 100, 350, constant(79)};
  r.go(45s);
  // Samples fall on multiples of 3 s, so 21 s is the first one at least 20 s after the set at 0 s,
  // and 42 s the first at least 20 s after that.
  EXPECT_EQ(r.gpus.sets, (std::vector<LimitSet>{{0s, kA, 261}, {21s, kA, 252}, {42s, kA, 243}, {45s, kA, 300}}));
}

TEST(PowerLimiter, FromEightyOnEverySampleCutsDownToTheMinimum) {
  LimiterRun r;
  // From 243 a full step would give 234, so the cut stops at the minimum of 240. The samples from
  // 12 s on are just as hot but set nothing more.
  r.gpus.gpus[kA] = {300, 300, 240, 350, constant(81)};
  r.go(20s);
  EXPECT_EQ(r.gpus.sets,
            (std::vector<LimitSet>{{0s, kA, 261}, {3s, kA, 252}, {6s, kA, 243}, {9s, kA, 240}, {20s, kA, 300}}));
}

TEST(PowerLimiter, ACoolSampleResetsTheHotCount) {
  LimiterRun r;
  r.gpus.gpus[kA] = {300, 300, 100, 350, [](auto t) { return t == 21s ? 77.0 : 79.0; }};
  r.go(28s);
  // Without the 77 at 21 s the cut would come then; with it two more hot samples are needed.
  EXPECT_EQ(r.gpus.sets, (std::vector<LimitSet>{{0s, kA, 261}, {27s, kA, 252}, {28s, kA, 300}}));
}

TEST(PowerLimiter, ALimitChangedFromOutsideIsNeverTouchedAgain) {
  LimiterRun r;
  r.gpus.gpus[kA] = {300, 300, 100, 350, constant(85)};
  r.gpus.before_call = [&r](const auto& args) {
    // The sample at 6 s finds 280 instead of the 252 set at 3 s. From then on this GPU gets
    // neither a cut nor a restore, while the other one runs on as usual.
    if (args[0] == kSampleQuery && r.gpus.elapsed() == 6s) r.gpus.gpus[kA].limit = 280;  // another tool
  };
  r.gpus.gpus[kB] = {300, 300, 100, 350, constant(60)};
  r.go(30s);
  EXPECT_EQ(r.gpus.gpus[kA].limit, 280);
  EXPECT_EQ(r.gpus.gpus[kB].limit, 300);
  EXPECT_EQ(r.gpus.sets, (std::vector<LimitSet>{{0s, kA, 261}, {0s, kB, 261}, {3s, kA, 252}, {30s, kB, 300}}));
}

// Both rows of one answer show the limit before this run's cut: the second
// must not read as a change from outside.
TEST(PowerLimiter, AGpuListedTwiceIsOneGpuCutAndRestoredOnce) {
  LimiterRun r;
  // The minimum of 225 lies exactly four steps of 9 W below 261, so a double cut in any sample
  // would show in the list.
  r.gpus.gpus[kA] = {300, 300, 225, 350, constant(85)};
  r.gpus.gpus[kB] = {300, 300, 100, 350, constant(60)};
  r.gpus.listed_twice = {kA};
  r.go(20s);
  EXPECT_EQ(r.code, kLimiterDone);
  EXPECT_EQ(r.gpus.sets, (std::vector<LimitSet>{{0s, kA, 261},
                                                {0s, kB, 261},
                                                {3s, kA, 252},
                                                {6s, kA, 243},
                                                {9s, kA, 234},
                                                {12s, kA, 225},
                                                {20s, kA, 300},
                                                {20s, kB, 300}}));
}

TEST(PowerLimiter, RestoresOnlyWhereTheLimitIsStillTheOneSet) {
  LimiterRun r;
  r.gpus.gpus[kA] = {300, 300, 100, 350};
  r.gpus.before_call = [&r](const auto& args) {
    // Only the limit query before a restore is sure to carry the UUID at index 3, so the first
    // test must guard the second. The 250 no longer matches the 261 that was set, so it stays.
    if (args[0] == kLimitQuery && args[3] == kA) r.gpus.gpus[kA].limit = 250;  // after the last sample
  };
  r.gpus.gpus[kB] = {300, 300, 100, 350};
  r.go(10s);
  EXPECT_EQ(r.gpus.gpus[kA].limit, 250);
  EXPECT_EQ(r.gpus.gpus[kB].limit, 300);
}

TEST(PowerLimiter, AFailedFirstQueryEndsWithThreeAndTouchesNothing) {
  LimiterRun r;
  r.gpus.gpus[kA] = {300, 300, 100, 350};
  r.gpus.first_query_fails = true;
  r.go(10s);
  EXPECT_EQ(r.code, kFirstQueryFailed);
  EXPECT_TRUE(r.gpus.sets.empty());
}

TEST(PowerLimiter, AnErrorMidRunStillRestores) {
  LimiterRun r;
  r.gpus.gpus[kA] = {300, 300, 100, 350};
  r.gpus.sample_throws = true;
  r.go(10s);
  EXPECT_EQ(r.code, kLimiterError);
  // The first sample fails at 3 s and the restore follows at once, without waiting for the miner's
  // end at 10 s.
  EXPECT_EQ(r.gpus.sets, (std::vector<LimitSet>{{0s, kA, 261}, {3s, kA, 300}}));
}

TEST(PowerLimiter, AFailedSetDropsOnlyThatGpu) {
  LimiterRun r;
  r.gpus.gpus[kA] = {300, 300, 100, 350, constant(85)};
  r.gpus.gpus[kB] = {300, 300, 100, 350, constant(85)};
  r.gpus.refuse_limit = {kA};
  r.go(4s);
  EXPECT_EQ(r.gpus.sets, (std::vector<LimitSet>{{0s, kB, 261}, {3s, kB, 252}, {4s, kB, 300}}));
  int tries = 0;
  // A refused set leaves no entry in the list of sets, so the tries are counted from the raw
  // calls. The comparison adds 0 or 1.
  for (const auto& call : r.gpus.calls) tries += call[0] == "-i" && call[1] == kA;
  EXPECT_EQ(tries, 1) << "tried once, then left alone";
}

TEST(PowerLimiter, AFailedStepKeepsTheSetLimitForTheRestore) {
  LimiterRun r;
  r.gpus.gpus[kA] = {300, 300, 100, 350, constant(85)};
  r.gpus.before_call = [&r](const auto& args) {
    // The refusal starts only with the first sample, so 261 is set but the cut to 252 fails. Had
    // the limiter noted 252 anyway, the 261 still in force would look like an outside change and
    // not be restored.
    if (args[0] == kSampleQuery) r.gpus.refuse_limit = {kA};
    if (args[0] == kLimitQuery) r.gpus.refuse_limit.clear();
  };
  r.go(5s);
  EXPECT_EQ(r.gpus.sets, (std::vector<LimitSet>{{0s, kA, 261}, {3s, kA, 300}}));
}

TEST(PowerLimiter, AMinerThatHasEndedGetsNothingSet) {
  LimiterRun r;
  r.gpus.gpus[kA] = {300, 300, 100, 350};
  r.go(0s);
  EXPECT_TRUE(r.gpus.sets.empty());
}

}  // namespace
}  // namespace corvane::gpu_power
