/*
 * Checks the two logs of the mining folder, desktop events and renewals, against real files in
 * temporary folders. The tests cover the exact text of the lines, the size at which a log moves to
 * its previous generation, and appends that meet other threads, other processes, a held lock or a
 * path that cannot be written. Stamps come from a manual clock, so whole lines can be compared. A
 * line that meets a held lock may wait in the queue of LockedWork::shared(), so the tests with
 * competing writers drain that queue before they read the files.
 */
#include "mining/events_log.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "core/locked_work.hpp"
#include "mining/testing/temp_dir.hpp"
#include "core/testing/manual_clock.hpp"
#include "core/testing/processes.hpp"

namespace corvane::mining {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// The stamp is whole seconds, read at each append: 1712345678, then 1712345680 after the clock
// moves by two. The three escaped bytes are one UTF-8 character and must reach the file unchanged.
TEST(EventsLogTest, WritesSecondsBlankMessageLineFeed) {
  TempDir dir;
  ManualClock clock(1'712'345'678);
  const auto folder = dir.path() / "data" / "miner";  // missing parents are made
  append_desktop_event(folder, "Mining started by user.", clock);
  clock.advance(std::chrono::seconds(2));
  append_desktop_event(folder, "Relaunch \xE2\x9C\x93", clock);
  EXPECT_EQ(read_text(folder / "desktop-events.log"),
            "1712345678 Mining started by user.\n1712345680 Relaunch \xE2\x9C\x93\n");
}

// size is the length of the log before the append; the new line does not count towards the
// decision to rotate.
struct RotationCase {
  std::uintmax_t size;
  bool rotates;
};

// Shared by both logs: the caller names the two files and passes the append to try. The previous
// generation exists beforehand, so the check also shows whether it was replaced or left alone.
void check_rotation(std::string_view name, std::string_view previous, const RotationCase& c,
                    const std::function<void(const fs::path&, const Clock&)>& append) {
  TempDir dir;
  ManualClock clock(1'700'000'000);
  write_text(dir.path() / previous, "older generation\n");
  // The filler has no line feed, so an append without rotation starts exactly at offset c.size,
  // which is where the else branch looks for the stamp.
  write_text(dir.path() / name, std::string(c.size, 'x'));
  append(dir.path(), clock);
  const auto now = read_text(dir.path() / name);
  if (c.rotates) {
    // The full size shows that the old log moved as a whole and replaced the 17 bytes of the older
    // generation. The new log must then begin with the fresh line and hold none of the filler.
    EXPECT_EQ(fs::file_size(dir.path() / previous), c.size) << c.size;
    EXPECT_TRUE(now.starts_with("1700000000 ")) << c.size;
    EXPECT_EQ(now.find('x'), std::string::npos) << c.size;
  } else {
    EXPECT_EQ(read_text(dir.path() / previous), "older generation\n") << c.size;
    EXPECT_EQ(now.substr(0, c.size), std::string(c.size, 'x')) << c.size;
    EXPECT_TRUE(now.substr(c.size).starts_with("1700000000 ")) << c.size;
  }
}

TEST(EventsLogTest, RotatesOnlyAbove64000Bytes) {
  // The limit is exclusive. At 64000 bytes the line is still added, which takes the log over the
  // limit and leaves the rotation to the next append; at 64001 the rotation comes first.
  for (auto c : {RotationCase{64'000, false}, RotationCase{64'001, true}}) {
    check_rotation("desktop-events.log", "desktop-events.previous.log", c,
                   [](const fs::path& f, const Clock& clock) { append_desktop_event(f, "Mining stopped.", clock); });
  }
}

TEST(RenewalLogTest, RotatesOnlyAbove256000Bytes) {
  // This log has a limit of its own, four times that of the desktop events, with the same
  // exclusive edge.
  for (auto c : {RotationCase{256'000, false}, RotationCase{256'001, true}}) {
    check_rotation("renewal.log", "renewal.previous.log", c, [](const fs::path& f, const Clock& clock) {
      append_renewal_line(f, RenewalEvent::Accepted, 842, clock);
    });
  }
}

// Appenders that all find the log over its limit rotate once between them; a
// second rotation would put a near-empty file over the older generation.
TEST(EventsLogTest, ConcurrentAppendersAcrossTheRotationLoseNoLine) {
  constexpr int kRounds = 200, kThreads = 4, kLines = 25;
  for (int round = 0; round < kRounds; ++round) {
    TempDir dir;
    ManualClock clock(1'700'000'000);
    // 64001 bytes, so the first append already has to rotate. The 100 new lines are at most 28
    // bytes each, 2800 in all, so the new log stays far below the limit and one rotation is the
    // right number.
    write_text(dir.path() / "desktop-events.log", std::string(64'000, 'x') + "\n");
    std::vector<std::thread> threads;
    std::atomic<int> ready{0};
    for (int t = 0; t < kThreads; ++t) {
      // t is captured by value because the loop goes on changing it while the threads run.
      threads.emplace_back([&, t] {
        ++ready;
        // Spins until all four threads are here, so that their first appends, the ones that meet
        // the rotation, fall as close together as possible.
        while (ready.load() < kThreads) {
        }
        for (int i = 0; i < kLines; ++i) {
          append_desktop_event(dir.path(), "thread " + std::to_string(t) + " line " + std::to_string(i), clock);
        }
      });
    }
    for (auto& t : threads) t.join();
    // Lines that found the lock taken may still be queued after the join; reading before the drain
    // would count them as lost.
    ASSERT_TRUE(LockedWork::shared().drain(std::chrono::seconds(10)));
    const auto previous = read_text(dir.path() / "desktop-events.previous.log");
    const auto current = read_text(dir.path() / "desktop-events.log");
    ASSERT_EQ(previous, std::string(64'000, 'x') + "\n") << "round " << round;
    ASSERT_EQ(std::count(current.begin(), current.end(), '\n'), kThreads * kLines) << "round " << round;
  }
}

// Copies of the program share the mining folder: four processes append
// across the rotation boundary, and every line is in one of the two files.
TEST(EventsLogTest, ProcessesAppendingAcrossTheRotationLoseNoLine) {
  constexpr int kRounds = 40, kProcesses = 4, kLines = 250;
  for (int round = 0; round < kRounds; ++round) {
    TempDir dir;
    ManualClock clock(1'700'000'000);
    // 63001 bytes, so the limit is passed after about 36 lines of 28 bytes. All 1000 lines come to
    // under 30000 bytes, so the log that follows cannot reach the limit again and exactly one
    // rotation is expected.
    const std::string filler = std::string(63'000, 'x') + "\n";
    write_text(dir.path() / "desktop-events.log", filler);
    // Each process drains its own queue before it returns, since lines still waiting there would
    // go with it. The return value carries a failed drain back to the test.
    ASSERT_TRUE(corvane::testing::run_in_processes(kProcesses, [&](int p) {
      for (int i = 0; i < kLines; ++i)
        append_desktop_event(dir.path(), "process " + std::to_string(p) + " line " + std::to_string(i), clock);
      // A line that met another copy's lock goes in from the queue.
      return LockedWork::shared().drain(std::chrono::seconds(10)) ? 0 : 1;
    }));
    std::string both = read_text(dir.path() / "desktop-events.previous.log");
    // The filler at the start of the previous file shows that it is the original log and was not
    // replaced by a second rotation. It is cut off before the lines of both files are counted
    // together.
    ASSERT_TRUE(both.starts_with(filler)) << "round " << round;
    both = both.substr(filler.size()) + read_text(dir.path() / "desktop-events.log");
    std::set<std::string> lines;
    std::size_t count = 0;
    // Counts line feeds, so a torn tail without one is not taken for a line.
    for (std::size_t at = 0, end; (end = both.find('\n', at)) != std::string::npos; at = end + 1, ++count)
      lines.insert(both.substr(at, end - at));
    // Both checks are needed: the count alone would accept one line lost and another written
    // twice, and the set alone cannot show a duplicate.
    ASSERT_EQ(count, std::size_t{kProcesses * kLines}) << "round " << round;
    ASSERT_EQ(lines.size(), count) << "round " << round;
  }
}

TEST(EventsLogTest, PlantedLinkOrFifoIsNotWrittenThrough) {
  TempDir dir;
  ManualClock clock(1'700'000'000);
  const auto target = dir.path() / "elsewhere";
  // 70000 bytes is over the limit, so an append through the link would betray itself either as a
  // changed target or as a rotation.
  write_text(target, std::string(70'000, 'y'));
  fs::create_symlink(target, dir.path() / "desktop-events.log");
  append_desktop_event(dir.path(), "Mining stopped.", clock);
  EXPECT_EQ(read_text(target), std::string(70'000, 'y'));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "desktop-events.log"));
  EXPECT_FALSE(fs::exists(dir.path() / "desktop-events.previous.log"));

  // Opening a FIFO for writing normally blocks until a reader comes, and there is none here, so
  // merely getting past the append is part of the test.
  ASSERT_EQ(::mkfifo((dir.path() / "renewal.log").c_str(), 0600), 0);
  append_renewal_line(dir.path(), RenewalEvent::Accepted, 1, clock);  // returns instead of blocking
  EXPECT_TRUE(fs::is_fifo(dir.path() / "renewal.log"));
}

// A stopped copy of the program holding a log's lock never makes the caller
// wait: the lines go in once it goes on, each once, in order, with the time
// they were given, and the rotation still happens under the lock.
TEST(EventsLogTest, AStoppedCopyHoldingTheLockDoesNotHoldTheCaller) {
  TempDir dir;
  ManualClock clock(1'700'000'000);
  // One byte over the limit, so the first queued line also has to rotate once the lock is free.
  write_text(dir.path() / "desktop-events.log", std::string(64'001, 'x'));
  // The lock is a separate file beside the log, and each log has its own, hence two holders.
  corvane::testing::StoppedLockHolder events(dir.path() / "desktop-events.log.lock");
  corvane::testing::StoppedLockHolder renewals(dir.path() / "renewal.log.lock");
  ASSERT_TRUE(events.held() && renewals.held());
  // Real time, not the manual clock, because the question is whether the calls block.
  const auto start = std::chrono::steady_clock::now();
  append_desktop_event(dir.path(), "Mining stopped.", clock);
  // Tells the time of the call from the time of the write. The clock already stands at 1700000001
  // when the queue is written, so the first line keeps 1700000000 only if its stamp was taken at
  // the append.
  clock.advance(std::chrono::seconds(1));
  append_desktop_event(dir.path(), "Mining started by user.", clock);
  append_renewal_line(dir.path(), RenewalEvent::Timeout, 842, clock);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(fs::file_size(dir.path() / "desktop-events.log"), 64'001u) << "nothing yet";
  EXPECT_FALSE(fs::exists(dir.path() / "renewal.log"));

  events.release();
  renewals.release();
  // The drain can succeed only after both holders have let go, as the queued lines need their
  // locks.
  ASSERT_TRUE(LockedWork::shared().drain(std::chrono::seconds(3)));
  EXPECT_EQ(read_text(dir.path() / "desktop-events.log"),
            "1700000000 Mining stopped.\n1700000001 Mining started by user.\n");
  EXPECT_EQ(fs::file_size(dir.path() / "desktop-events.previous.log"), 64'001u);
  EXPECT_EQ(read_text(dir.path() / "renewal.log"), "1700000001 timeout 842ms\n");
}

// Durations are capped at 600000 ms: an hour, 3600000, is written as 600000, while 600000 itself
// and 842 stay as they are.
TEST(RenewalLogTest, LineHasEventAndClampedMilliseconds) {
  TempDir dir;
  ManualClock clock(1'700'000'000);
  append_renewal_line(dir.path(), RenewalEvent::Accepted, 842, clock);
  append_renewal_line(dir.path(), RenewalEvent::SnapshotRetry, 3'600'000, clock);
  append_renewal_line(dir.path(), RenewalEvent::Timeout, 600'000, clock);
  EXPECT_EQ(read_text(dir.path() / "renewal.log"),
            "1700000000 accepted 842ms\n1700000000 snapshot_retry 600000ms\n1700000000 timeout 600000ms\n");
}

// Each name goes to its event and back, so the two functions must agree. The second list holds
// near misses: another case, a hyphen for the underscore, nothing at all, and a trailing blank.
TEST(RenewalLogTest, EventNamesAreExact) {
  for (auto name : {"request", "accepted", "timeout", "rejected", "transport", "unavailable", "snapshot_retry"}) {
    auto e = renewal_event_from_name(name);
    ASSERT_TRUE(e) << name;
    EXPECT_EQ(renewal_event_name(*e), name);
  }
  for (auto name : {"Timeout", "snapshot-retry", "", "accepted "}) EXPECT_FALSE(renewal_event_from_name(name)) << name;
}

// Matching is exact and by case. Whatever is not on the list, including an absent detail, becomes
// one fixed sentence, so text from elsewhere does not reach the message. The message caps its
// duration just as the log line does.
TEST(RenewalLogTest, OnlyTheTenKnownDetailsPass) {
  for (auto d : {"LOGIN_REQUIRED", "WALLET_CHANGED", "SESSION_CHANGED", "ACTIVE_V3_REQUIRED", "MINING_SERVER_FAILURE",
                 "MINING_SNAPSHOT_RETRY", "MINING_RENEWAL_NETWORK", "MINING_RENEWAL_TIMEOUT",
                 "MINING_RENEWAL_UNAVAILABLE", "CONFIRMED_ACTIVATION_REQUIRED"})
    EXPECT_EQ(normalise_renewal_detail(std::string(d)), d);
  for (auto d : {"login_required", "DEPLOYED_WALLET_REQUIRED", "<script>", ""})
    EXPECT_EQ(normalise_renewal_detail(std::string(d)), "Unspecified verification error") << d;
  EXPECT_EQ(normalise_renewal_detail(std::nullopt), "Unspecified verification error");
  EXPECT_EQ(renewal_event_message("LOGIN_REQUIRED", 3'600'000), "Wallet verification: LOGIN_REQUIRED (600000 ms)");
}

// Every entry below root, with its size (-1 for a folder).
std::set<std::pair<std::string, std::intmax_t>> tree(const fs::path& root) {
  std::set<std::pair<std::string, std::intmax_t>> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    // Two trees compare equal when paths and sizes match. A change of content at the same size
    // would go unnoticed, which is why the test below also reads its file back.
    out.emplace(fs::relative(e.path(), root).string(),
                e.is_directory() ? -1 : static_cast<std::intmax_t>(e.file_size()));
  }
  return out;
}

TEST(EventsLogTest, UnwritableFolderIsIgnored) {
  TempDir dir;
  ManualClock clock(1'712'345'678);
  write_text(dir.path() / "file", "x");
  fs::create_directory(dir.path() / "closed");
  std::vector<std::pair<const char*, fs::path>> folders = {
      {"its parent is a file", dir.path() / "file" / "miner"},
      {"it is a file", dir.path() / "file"},
  };
  // Root writes into a folder without write rights anyway.
  if (::geteuid() != 0) {
    // Read and search rights stay, because tree() still has to list this folder.
    fs::permissions(dir.path() / "closed", fs::perms::owner_read | fs::perms::owner_exec);
    folders.emplace_back("it has no write right", dir.path() / "closed");
  }
  // Taken after the folders and rights are set up, so any difference later comes from the appends.
  const auto before = tree(dir.path());
  for (const auto& [what, folder] : folders) {
    EXPECT_NO_THROW(append_desktop_event(folder, "lost", clock)) << what;
    EXPECT_NO_THROW(append_renewal_line(folder, RenewalEvent::Request, 5, clock)) << what;
    EXPECT_EQ(tree(dir.path()), before) << what << ": nothing appears, nothing changes";
  }
  EXPECT_EQ(read_text(dir.path() / "file"), "x");
  fs::permissions(dir.path() / "closed", fs::perms::owner_all);

  // The next folder that can be written gets its lines.
  const auto open = dir.path() / "open";
  // The earlier failures must not switch logging off: the same calls work again at once, and the
  // folder is created on the way.
  append_desktop_event(open, "kept", clock);
  append_renewal_line(open, RenewalEvent::Request, 5, clock);
  EXPECT_EQ(read_text(open / kEventsLogName), "1712345678 kept\n");
  EXPECT_EQ(read_text(open / kRenewalLogName).substr(0, 11), "1712345678 ");
}

}  // namespace
}  // namespace corvane::mining
