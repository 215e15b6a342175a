/*
 * Tests how copies of the program share one notification file without losing each other's changes,
 * at three depths: the merge function alone, two states within one process, and two processes
 * saving at once. A save compares the copy's store with the base it last knew, lays the
 * differences over the file, and takes the result in as its new view when it writes before
 * returning. The helpers hold the store lock across both change and save, as the save requires.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/locked_work.hpp"
#include "core/testing/temp_dir.hpp"
#include "notifications/state.hpp"

namespace corvane::notifications {
namespace {

namespace fs = std::filesystem;

// Everything but the id and delivery follows from the id or is fixed, so two notices made with the
// same arguments are equal and the merge sees them as unchanged.
Notice notice(const std::string& id, const std::string& delivery = kDeliveryPending) {
  Notice n;
  n.id = id;
  n.category = "cme";
  n.title = "CME " + id;
  n.observed_at = 1767225600;
  n.target = json{{"kind", "cme"}};
  n.delivery = delivery;
  return n;
}

std::vector<std::string> ids(const std::deque<Notice>& history) {
  std::vector<std::string> out;
  for (const Notice& n : history) out.push_back(n.id);
  return out;
}

Store with(std::vector<Notice> notices) {
  Store s;
  for (Notice& n : notices) s.history.push_back(std::move(n));
  return s;
}

TEST(StoreMerge, KeepsTheOtherCopysNoticesAndLaysThisCopysChangesOver) {
  struct Case {
    const char* what;
    Store base, mine, theirs;
    std::vector<std::string> history;
  };
  // The base decides what an absence means. In the second case n1 is in the base and the file but
  // not in mine, so this copy dropped it and it goes. In the third it is in the base and in mine,
  // unchanged, but gone from the file, so the other copy's drop stands and n1 does not return.
  const std::vector<Case> cases = {
      {"each raised one", with({notice("n1")}), with({notice("n1"), notice("a")}),
       with({notice("n1"), notice("b")}), {"n1", "b", "a"}},
      {"this copy trimmed its front", with({notice("n1"), notice("n2")}), with({notice("n2"), notice("a")}),
       with({notice("n1"), notice("n2"), notice("b")}), {"n2", "b", "a"}},
      {"the other copy trimmed its front", with({notice("n1"), notice("n2")}), with({notice("n1"), notice("n2")}),
       with({notice("n2"), notice("b")}), {"n2", "b"}},
      {"both raised the same id", with({}), with({notice("x")}), with({notice("x")}), {"x"}},
      {"a file that another copy never wrote", with({}), with({notice("a")}), with({}), {"a"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ids(merge_notification_stores(c.base, c.mine, c.theirs).history), c.history) << c.what;
}

TEST(StoreMerge, ADeliveryUpdateWinsOnlyWhereThisCopyMadeIt) {
  // Each side changes a different notice. Mine equals the base for "b", so the file's failure text
  // stays there, while "a" differs from the base and is laid over the file.
  const Store base = with({notice("a"), notice("b")});
  const Store mine = with({notice("a", "Submitted to the desktop"), notice("b")});
  const Store theirs = with({notice("a"), notice("b", "Desktop delivery failed: no server")});
  const Store out = merge_notification_stores(base, mine, theirs);
  ASSERT_EQ(out.history.size(), 2u);
  EXPECT_EQ(out.history[0].delivery, "Submitted to the desktop");
  EXPECT_EQ(out.history[1].delivery, "Desktop delivery failed: no server");
}

TEST(StoreMerge, HistoryStaysWithinItsLimitDroppingTheOldest) {
  Store theirs, mine;
  for (int i = 0; i < 3; ++i) theirs.history.push_back(notice("t" + std::to_string(i)));
  for (int i = 0; i < 3; ++i) mine.history.push_back(notice("m" + std::to_string(i)));
  // The merged order is t0, t1, t2, m0, m1, m2. Six notices against a limit of 4 cost the first
  // two, so t2 is the only one left from the file.
  EXPECT_EQ(ids(merge_notification_stores(Store{}, mine, theirs, 4).history),
            (std::vector<std::string>{"t2", "m0", "m1", "m2"}));
}

TEST(StoreMerge, SettingsMergeFieldByField) {
  Store base;
  Store mine = base, theirs = base;
  mine.settings.cme = false;
  // Both sides change the regions, and the saving copy's list replaces the other as a whole: the
  // result is DE alone, not DE and FR together.
  mine.settings.regions = {"DE"};
  theirs.settings.aurora = false;
  theirs.settings.levels[4] = false;
  theirs.settings.regions = {"FR"};
  const Settings out = merge_notification_stores(base, mine, theirs).settings;
  EXPECT_FALSE(out.cme);
  EXPECT_FALSE(out.aurora);
  EXPECT_FALSE(out.levels[4]);
  EXPECT_EQ(out.regions, std::vector<std::string>{"DE"}) << "the saving copy changed it last";
  mine = base;  // this copy changed nothing: the file's choices stay
  EXPECT_EQ(merge_notification_stores(base, mine, theirs).settings, theirs.settings);
}

TEST(StoreMerge, SeenAndBaselineEntriesMergeByKey) {
  Store base;
  base.seen = {{"old", 1}, {"kept", 2}};
  base.baseline = {{"storm", 1}};
  Store mine = base, theirs = base;
  // "old" is still in the file, but it is in the base and missing here, which counts as a removal.
  // "kept" is unchanged here, so the file's 5 replaces the base's 2.
  mine.seen.erase("old");  // pruned here
  mine.seen["mine"] = 3;
  theirs.seen["theirs"] = 4;
  theirs.seen["kept"] = 5;
  mine.baseline["storm"] = 2;
  theirs.baseline["aurora"] = "x";
  const Store out = merge_notification_stores(base, mine, theirs);
  EXPECT_EQ(out.seen, (std::map<std::string, std::uint64_t>{{"kept", 5}, {"mine", 3}, {"theirs", 4}}));
  EXPECT_EQ(out.baseline, (std::map<std::string, json>{{"aurora", "x"}, {"storm", 2}}));
}

// What a copy of the program does to its store: each change is saved at once.
void raise(State& copy, const std::string& id) {
  // The lock is held until the save returns. A failed ASSERT leaves only this helper, not the test
  // that called it. A write that had to be queued also counts as ok here.
  auto store = copy.store().lock();
  append_notice(*store, notice(id));
  ASSERT_TRUE(save_notifications(copy.file(), *store).ok());
}
// Hands the settings to the given function under the store lock and saves before letting go, so
// the save compares exactly that change with the base.
template <class Change>
void change_settings(State& copy, Change change) {
  auto store = copy.store().lock();
  change(store->settings);
  ASSERT_TRUE(save_notifications(copy.file(), *store).ok());
}
// Saves without a change of its own. The merge then keeps the file's content, and a write that
// runs at once brings the other copy's saves into this store.
void quit(State& copy) {
  auto store = copy.store().lock();
  ASSERT_TRUE(save_notifications(copy.file(), *store).ok());
}

// Two copies of the program on one data folder, each with its own state as
// set-up opens it: A raises a notice, B starts, each raises more and
// changes a setting, then both save once more as they quit.
class TwoCopies : public ::testing::TestWithParam<bool> {
 protected:
  // Reads through the normal loader, which returns a default store for an unusable file; a damaged
  // file would therefore show up as an empty history.
  Store on_disk() { return load_notification_store(dir_ / "solar-notifications-v1.json"); }

  corvane::testing::TempDir temp_{"corvane-two-copies"};
  fs::path dir_ = temp_.path();
};

TEST_P(TwoCopies, KeepEveryNoticeAndTheLastSettingsEachSaved) {
  auto a = open_notifications_state(dir_, NotificationSettings{});
  raise(*a, "a1");
  // B starts with a1 in its base. Of what A saves from here on, B learns only when it saves
  // itself.
  auto b = open_notifications_state(dir_, NotificationSettings{});
  raise(*a, "a2");
  change_settings(*a, [](Settings& s) { s.cme = false; s.regions = {"DE"}; });
  raise(*b, "b1");
  change_settings(*b, [](Settings& s) { s.aurora = false; s.regions = {"FR"}; });
  // A still has DE in its store and in its base, so the regions count as unchanged by A and B's FR
  // stays in the file. Only storm_end is laid over it.
  change_settings(*a, [](Settings& s) { s.storm_end = false; });
  if (GetParam()) {
    quit(*a);
    quit(*b);
  } else {
    quit(*b);
    quit(*a);
  }
  const Store saved = on_disk();
  EXPECT_EQ(ids(saved.history), (std::vector<std::string>{"a1", "a2", "b1"}));
  EXPECT_FALSE(saved.settings.cme);
  EXPECT_FALSE(saved.settings.aurora);
  EXPECT_FALSE(saved.settings.storm_end);
  EXPECT_EQ(saved.settings.regions, std::vector<std::string>{"FR"}) << "B changed the regions last";
  // A copy's own store takes in what the other saved.
  EXPECT_EQ(*a->store().lock(), saved);
}

INSTANTIATE_TEST_SUITE_P(QuitOrder, TwoCopies, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "AQuitsFirst" : "BQuitsFirst"; });

// While the other copy holds the folder's lock, a save waits in the queue and
// still merges with the file as that copy left it.
TEST_F(TwoCopies, ASaveThatWaitsForTheOtherCopyStillMerges) {
  auto a = open_notifications_state(dir_, NotificationSettings{});
  auto b = open_notifications_state(dir_, NotificationSettings{});
  raise(*a, "a1");
  // A flock belongs to the open file description, so this separate open of the folder conflicts
  // with the saves even though they run in the same process.
  const int other = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  // Returns with success although nothing is written yet; the file gets b1 only after the
  // descriptor is closed.
  raise(*b, "b1");  // queued
  raise(*b, "b2");  // queued behind it
  ::close(other);
  // The queue's worker does the writes, so the file may be read only once the queue is empty.
  ASSERT_TRUE(LockedWork::shared().drain(std::chrono::seconds(10)));
  // B opened before a1 was raised and its store lacks it. The merge does not take that for a
  // removal, as B's base lacks it too.
  EXPECT_EQ(ids(on_disk().history), (std::vector<std::string>{"a1", "b1", "b2"}));
  raise(*a, "a2");
  EXPECT_EQ(ids(on_disk().history), (std::vector<std::string>{"a1", "b1", "b2", "a2"}));
  quit(*b);  // B never took in a2, and must not drop it
  EXPECT_EQ(ids(on_disk().history), (std::vector<std::string>{"a1", "b1", "b2", "a2"}));
}

// Two copies in processes of their own, raising at the same time: each save's
// read, merge and write must stand alone under the folder's lock, or one
// copy's write drops what the other wrote in between.
constexpr int kRaisedByEach = 60;
// These variables tell the child test which folder to use and which letter to put before its ids.
// In an ordinary run they are unset and that test skips itself.
constexpr const char* kChildDir = "CORVANE_TWO_COPIES_DIR";
constexpr const char* kChildName = "CORVANE_TWO_COPIES_NAME";

// One copy, run by TwoProcesses through this test binary; it starts when the
// parent closes the pipe on its descriptor 3.
TEST(TwoProcessesChild, RaisesItsNoticesAndQuits) {
  const char* dir = std::getenv(kChildDir);
  const char* name = std::getenv(kChildName);
  if (dir == nullptr || name == nullptr) GTEST_SKIP() << "one of the copies TwoProcesses starts";
  char byte;
  // Nothing is ever written to the pipe, so read blocks until the last write end is closed and
  // then returns 0.
  while (::read(3, &byte, 1) > 0) {
  }
  auto copy = open_notifications_state(dir, NotificationSettings{});
  for (int i = 0; i < kRaisedByEach; ++i) raise(*copy, name + std::to_string(i));
  // The copies change different fields, "a" clearing cme and "b" aurora, so both changes must
  // survive the merges.
  change_settings(*copy, [name](Settings& s) { (std::string(name) == "a" ? s.cme : s.aurora) = false; });
  quit(*copy);
  // Queued saves run on a worker of this process and would be lost if it exited before they were
  // done.
  ASSERT_TRUE(LockedWork::shared().drain(std::chrono::seconds(30)));
}

// Starts this test binary again with only the child test selected, and returns its pid, or -1 when
// it could not be started.
pid_t start_copy(const fs::path& dir, const std::string& name, int start_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 3 stays open in the child. The pipe's own ends are close-on-exec, which matters for
  // the write end: a child that inherited it would wait for itself for ever.
  posix_spawn_file_actions_adddup2(&actions, start_fd, 3);
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
  env_text.push_back(std::string(kChildDir) + "=" + dir.string());
  env_text.push_back(std::string(kChildName) + "=" + name);
  // Built only after env_text is complete, since a growing vector may move its strings and leave
  // these pointers dangling. The list must end with a null pointer.
  std::vector<char*> env;
  for (std::string& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  std::string self = "/proc/self/exe";
  std::string filter = "--gtest_filter=TwoProcessesChild.RaisesItsNoticesAndQuits";
  char* argv[] = {self.data(), filter.data(), nullptr};
  pid_t pid = -1;
  // posix_spawn returns its error number directly, so 0 is the only success.
  const int rc = ::posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

TEST(TwoProcesses, RaisingAtOnceKeepsEveryNoticeAndEachSetting) {
  corvane::testing::TempDir temp{"corvane-two-processes"};
  int start[2];
  ASSERT_EQ(::pipe2(start, O_CLOEXEC), 0);
  const pid_t a = start_copy(temp.path(), "a", start[0]);
  const pid_t b = start_copy(temp.path(), "b", start[0]);
  ::close(start[0]);
  ::close(start[1]);  // both start now
  // Checked after both pipe ends are closed, so that a copy that did start is not left blocked
  // when the other failed to.
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  for (const pid_t pid : {a, b}) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The exit code means something only after a normal exit, so a copy killed by a signal fails
    // here as well.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a copy failed: " << status;
  }
  const Store saved = load_notification_store(temp.path() / "solar-notifications-v1.json");
  const std::vector<std::string> got = ids(saved.history);
  // How the two copies interleave is open, so contents are compared as sets. That is 2 × 60 = 120
  // ids, below the history limit of 200, so none may be dropped. The size check after it catches
  // duplicates, which a set would hide.
  std::set<std::string> expected;
  for (const char* name : {"a", "b"})
    for (int i = 0; i < kRaisedByEach; ++i) expected.insert(name + std::to_string(i));
  EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), expected);
  EXPECT_EQ(got.size(), expected.size());
  // Each copy's notices keep the order it raised them in.
  for (const char* name : {"a", "b"}) {
    // Filtering by the first letter leaves one copy's notices in file order; the entry at index 7
    // of copy "a" must then be "a7".
    std::vector<std::string> own;
    std::copy_if(got.begin(), got.end(), std::back_inserter(own), [name](const std::string& id) { return id[0] == name[0]; });
    for (int i = 0; i < static_cast<int>(own.size()); ++i) EXPECT_EQ(own[i], name + std::to_string(i));
  }
  EXPECT_FALSE(saved.settings.cme);
  EXPECT_FALSE(saved.settings.aurora);
}

}  // namespace
}  // namespace corvane::notifications
