// The GPU power task and "Enable cooling" over a scripted helper start, and
// once end to end through the fake pkexec.
#include "mining/cooling.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "core/testing/manual_clock.hpp"
#include "gpu_power/elevation.hpp"
#include "mining/testing/fake_child.hpp"
#include "mining/testing/temp_dir.hpp"

namespace corvane::mining {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The end-to-end test finds these two numbers again, in this order, at the end of the helper's
// arguments ("4242 99"), so they have to change together.
const process::ChildIdentity kMiner{4242, 99};
const std::string kRefusedLine = std::string(kAdaptivePowerRefused) + "\n";

// Drops the time from each line, so tests compare messages without caring about the clock:
// "1700000000 Mining stopped." becomes "Mining stopped.". A line without a blank stays whole,
// because npos + 1 wraps to 0.
std::string events(const fs::path& folder) {
  auto text = testing::read_text(folder / "desktop-events.log");
  // Only the messages: each line is "SECONDS MESSAGE".
  std::string messages;
  std::size_t at = 0;
  while (at < text.size()) {
    // A last line without a line feed gives npos here. substr then takes the rest of the text, and
    // at jumps to its end, which stops the loop. The message still gets a line feed, so this
    // helper cannot show that one was absent.
    auto end = text.find('\n', at);
    auto line = text.substr(at, end - at);
    messages += line.substr(line.find(' ') + 1) + "\n";
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return messages;
}

// The join makes the call synchronous: when the runner returns, the work is done and its effects
// can be read without a lock. An exception leaving work would end the whole process, so the
// throwing script in Refusals passes only if it is caught inside the work.
BlockingRunner on_a_thread() {
  return [](std::function<void()> work) { std::thread(std::move(work)).join(); };
}

TEST(GpuPowerTask, AnyFailureAsksForEnableCoolingAndSuccessLogsNothing) {
  ManualClock clock;
  struct Case {
    const char* what;
    PowerScript script;
    std::string logged;
  };
  const Case cases[] = {
      {"refused", [](const auto&) { return Status(fail(gpu_power::kNotApproved)); }, kRefusedLine},
      {"other sentence", [](const auto&) { return Status(fail("anything")); }, kRefusedLine},
      {"throws", [](const auto&) -> Status { throw std::runtime_error("x"); }, kRefusedLine},
      {"started", [](const auto&) { return Status{}; }, ""},
  };
  for (const auto& c : cases) {
    // A fresh folder for each case, so the line logged by one failure cannot satisfy or spoil the
    // next case.
    testing::TempDir dir;
    std::optional<process::ChildIdentity> given;
    // The identity is recorded before the script runs, so it is known even in the case that
    // throws.
    gpu_power_task(dir.path(), kMiner, [&](const auto& id) { given = id; return c.script(id); }, clock);
    EXPECT_EQ(given, kMiner) << c.what;
    // A log that does not exist counts as "", which is what the successful start expects.
    EXPECT_EQ(fs::exists(dir.path() / "desktop-events.log") ? events(dir.path()) : "", c.logged) << c.what;
  }
}

TEST(GpuPowerTask, TheStarterRunsTheTaskOnAThreadOfTheSet) {
  testing::TempDir dir;
  auto clock = std::make_shared<ManualClock>();
  ThreadSet threads(clock);
  std::promise<std::thread::id> ran_on;
  std::promise<void> release;
  // share() gives a copyable future, so the script can hold its own copy and itself stay copyable.
  auto released = release.get_future().share();
  auto start = power_task_starter(
      [&, released](const auto&) {
        // A promise takes one value only; a second run of the script would throw std::future_error
        // here.
        ran_on.set_value(std::this_thread::get_id());
        released.wait();
        return Status(fail(gpu_power::kNotApproved));
      },
      clock, threads, ThreadPlan{"gpu-power", 0ms, FirstCycle::AtStart});
  start(dir.path(), kMiner);
  // Blocks until the script has begun, so the look at running() below cannot come too early.
  auto id = ran_on.get_future().get();
  EXPECT_NE(id, std::this_thread::get_id());
  // While the helper waits on its prompt, the set knows the thread by name.
  EXPECT_EQ(threads.running(), std::vector<std::string>{"gpu-power"});
  // The release has to come before stop(): the script would otherwise still be waiting when the
  // set tries to end its thread. The log is read after the stop, when the refused line has been
  // written.
  release.set_value();
  EXPECT_TRUE(threads.stop(5s).empty()) << "the task ends with the set";
  EXPECT_EQ(events(dir.path()), kRefusedLine);
}

class CoolerMiningTest : public ::testing::Test {
 protected:
  ManualClock clock;
  testing::TempDir dir;
  // Declared after clock and dir because its initialiser uses both, and members are initialised in
  // order of declaration.
  State state{dir.path(), new_mining_session(clock.now_steady())};
  std::shared_ptr<testing::ChildScript> child = std::make_shared<testing::ChildScript>();
  CallerCheck allowed = [] { return Status{}; };
  std::vector<process::ChildIdentity> scripts;
  // Runs on the runner's thread, so try_lock fails if the calling thread still holds the session.
  // The lock it gets is a temporary, released at the end of that statement.
  PowerScript script = [this](const process::ChildIdentity& id) {
    // The mining lock is free while the helper is started.
    EXPECT_TRUE(state.session.try_lock().has_value());
    scripts.push_back(id);
    return Status{};
  };

  // The FakeChild shares the child script with the fixture, so a test can still change the
  // reported identity after the miner is in the session.
  void run_miner() { state.session.lock()->child = std::make_unique<testing::FakeChild>(child); }
};

TEST_F(CoolerMiningTest, StartsTheHelperForTheRunningMinerWithoutTheLock) {
  run_miner();
  auto s = cooler_mining(state, allowed, on_a_thread(), script);
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(scripts, (std::vector<process::ChildIdentity>{{4242, 99}}));
  EXPECT_FALSE(fs::exists(dir.path() / "desktop-events.log")) << "nothing is logged";
  EXPECT_TRUE(state.session.lock()->child) << "the session is left as it is";
}

// Each way to fail has its own sentence. A refusal by the script is passed on word for word, while
// a throwing script, a throwing runner and a runner that drops the work all become "Power control
// unavailable".
TEST_F(CoolerMiningTest, Refusals) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    CallerCheck check;
    BlockingRunner runner;
    PowerScript script;
    std::string sentence;
  };
  auto refused = [](const auto&) { return Status(fail(gpu_power::kNotApproved)); };
  auto throws = [](const auto&) -> Status { throw std::runtime_error("x"); };
  const std::vector<Case> cases = {
      {"caller", [this] { run_miner(); }, [] { return Status(fail("Access denied")); }, on_a_thread(), script,
       "Access denied"},
      {"no miner", [] {}, allowed, on_a_thread(), script, "Start mining first"},
      {"no identity", [this] { run_miner(); child->identity.reset(); }, allowed, on_a_thread(), script,
       "Start mining first"},
      {"the system said no", [this] { run_miner(); }, allowed, on_a_thread(), refused, gpu_power::kNotApproved},
      {"script throws", [this] { run_miner(); }, allowed, on_a_thread(), throws, "Power control unavailable"},
      {"work dropped", [this] { run_miner(); }, allowed, [](std::function<void()>) {}, script,
       "Power control unavailable"},
      {"no worker", [this] { run_miner(); }, allowed,
       [](std::function<void()>) { throw std::runtime_error("pool gone"); }, script, "Power control unavailable"},
      // Last: the poison stays.
      {"poisoned", [this] { run_miner(); state.session.lock().poison(); }, allowed, on_a_thread(), script,
       "State unavailable"},
  };
  for (const auto& c : cases) {
    // Undoes what the previous case arranged: its child, the identity that "no identity" takes
    // away, and the recorded script calls.
    state.session.lock()->child.reset();
    child->identity = process::ChildIdentity{4242, 99};
    scripts.clear();
    c.arrange();
    auto s = cooler_mining(state, c.check, c.runner, c.script);
    ASSERT_FALSE(s.ok()) << c.what;
    EXPECT_EQ(s.error(), c.sentence) << c.what;
    // These refusals are decided before the helper is started, so the script must not have been
    // called.
    if (c.sentence == "Start mining first" || c.sentence == "Access denied" || c.sentence == "State unavailable") {
      EXPECT_TRUE(scripts.empty()) << c.what;
    }
    // Unlike gpu_power_task, cooler_mining hands its failure back to the caller and writes no line
    // to the events log.
    EXPECT_FALSE(fs::exists(dir.path() / "desktop-events.log")) << c.what;
  }
}

// Through the real start of the helper: a refused prompt after a launch
// leaves the line that asks for "Enable cooling".
TEST(GpuPowerTaskEndToEnd, ARefusedPromptLeavesTheEventsLine) {
  testing::TempDir dir;
  ManualClock clock;
  // The fake is linked into the test's own folder, next to the script it follows and the arguments
  // file read below.
  fs::create_symlink(FAKE_PKEXEC, dir.path() / "pkexec");
  testing::write_text(dir.path() / "pkexec.script", "refuse\n");
  gpu_power::HelperLaunch launch;
  launch.launcher = std::make_shared<process::Launcher>(ProcessSettings{});
  launch.pkexec = (dir.path() / "pkexec").string();
  launch.helper = GPU_POWER_TEST_HELPER;
  launch.require_root_helper = false;
  gpu_power_task(dir.path(), kMiner, [&](const auto& id) { return gpu_power::run_gpu_power_script(launch, id); },
                 clock);
  EXPECT_EQ(events(dir.path()), kRefusedLine);
  // The helper is expected by its resolved path, hence canonical(), followed by the two numbers of
  // kMiner.
  EXPECT_EQ(testing::read_text(dir.path() / "pkexec.args"),
            fs::canonical(GPU_POWER_TEST_HELPER).string() + " 4242 99\n");
}

}  // namespace
}  // namespace corvane::mining
