#include "core/locked_work.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "core/testing/processes.hpp"
#include "core/testing/temp_dir.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;

// What the works did, in the order they ran.
struct Record {
  std::function<void(bool)> work(const std::string& name) {
    return [this, name](bool locked) {
      std::lock_guard lock(mutex);
      runs.push_back(name + (locked ? " locked" : " unlocked"));
    };
  }
  std::vector<std::string> seen() {
    std::lock_guard lock(mutex);
    return runs;
  }
  std::mutex mutex;
  std::vector<std::string> runs;
};

TEST(LockedWork, AFreeLockRunsTheWorkAtOnceUnderIt) {
  testing::TempDir dir("corvane-locked");
  LockedWork work;
  Record record;
  EXPECT_TRUE(work.run(LockPlace{dir / "log.lock"}, record.work("line")));
  EXPECT_TRUE(work.run(LockPlace{dir.path(), true}, record.work("save")));
  EXPECT_EQ(record.seen(), (std::vector<std::string>{"line locked", "save locked"}));
}

// A stopped copy holding the lock never makes the caller wait; the works
// run once it goes on, each once, in the order given, under the lock.
TEST(LockedWork, WorksWaitForAStoppedCopyAndRunInOrderOnceItGoesOn) {
  testing::TempDir dir("corvane-locked");
  struct Case {
    const char* name;
    LockPlace place;
  };
  const Case cases[] = {{"lock file", LockPlace{dir / "log.lock"}}, {"folder", LockPlace{dir.path(), true}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LockedWork work;
    Record record;
    testing::StoppedLockHolder peer(c.place.path, c.place.folder);
    ASSERT_TRUE(peer.held());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(work.run(c.place, record.work("first")));
    EXPECT_FALSE(work.run(c.place, record.work("second")));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "the caller does not wait for the lock";
    EXPECT_FALSE(work.drain(200ms));
    EXPECT_TRUE(record.seen().empty());
    peer.release();
    ASSERT_TRUE(work.drain(3s));
    EXPECT_TRUE(work.run(c.place, record.work("third")));
    EXPECT_EQ(record.seen(), (std::vector<std::string>{"first locked", "second locked", "third locked"}));
  }
}

// A lock that cannot be had for another reason costs no wait: the work runs
// without it, as a take that failed did.
TEST(LockedWork, ALockThatCannotBeTakenRunsTheWorkWithoutIt) {
  testing::TempDir dir("corvane-locked");
  LockedWork work;
  Record record;
  EXPECT_TRUE(work.run(LockPlace{dir / "missing" / "log.lock"}, record.work("line")));
  EXPECT_EQ(record.seen(), std::vector<std::string>{"line unlocked"});
}

// A copy that never goes on holds the works up to the give-up time only.
TEST(LockedWork, AfterTheGiveUpTimeTheWorksRunWithoutTheLock) {
  testing::TempDir dir("corvane-locked");
  LockedWork work(100ms);
  Record record;
  testing::StoppedLockHolder peer(dir / "log.lock");
  ASSERT_TRUE(peer.held());
  EXPECT_FALSE(work.run(LockPlace{dir / "log.lock"}, record.work("first")));
  EXPECT_FALSE(work.run(LockPlace{dir / "log.lock"}, record.work("second")));
  ASSERT_TRUE(work.drain(3s));
  EXPECT_EQ(record.seen(), (std::vector<std::string>{"first unlocked", "second unlocked"}));
}

// Works still queued when the queue ends run before it is gone.
TEST(LockedWork, WorksQueuedAtTheEndStillRun) {
  testing::TempDir dir("corvane-locked");
  Record record;
  {
    testing::StoppedLockHolder peer(dir / "log.lock");
    ASSERT_TRUE(peer.held());
    LockedWork work(200ms);
    EXPECT_FALSE(work.run(LockPlace{dir / "log.lock"}, record.work("last")));
  }
  EXPECT_EQ(record.seen(), std::vector<std::string>{"last unlocked"});
}

}  // namespace
}  // namespace corvane
