// The output file that replaces its target only when complete, including a
// process that is interrupted by a signal while it writes.
#include "ReplacedFile.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "TempFolder.hpp"

namespace {

using console::ReplacedFile;
using tooltest::TempFolder;

// A file that cannot be opened reads as an empty string, which the commit test relies on for a
// target that does not exist yet.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Hidden files are counted too, so a temporary file left behind raises the result.
std::size_t entries(const TempFolder& dir) {
  return std::size_t(std::distance(std::filesystem::directory_iterator(dir.path()), {}));
}

TEST(ReplacedFile, CommitReplacesTheTargetWithTheUsualModeAndLeavesNothingElse) {
  TempFolder dir;
  const std::string target = dir.file("result.json");
  // The new-file pass must come first, because it leaves the target in the folder that both passes
  // share.
  for (const bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "over an earlier file" : "new file");
    if (existed) writeText(target, "earlier");
    ReplacedFile out;
    std::string reason;
    ASSERT_TRUE(out.open(target, reason)) << reason;
    // A rename works only within one file system, so the temporary file has to be in the target's
    // own folder.
    EXPECT_EQ(std::filesystem::path(out.path()).parent_path(), dir.path());
    writeText(out.path(), "complete");
    EXPECT_EQ(readAll(target), existed ? "earlier" : "");  // untouched until the commit
    ASSERT_TRUE(out.commit(reason)) << reason;
    EXPECT_EQ(readAll(target), "complete");
    EXPECT_EQ(entries(dir), 1u);
    // The mask can be read only by setting it, so it is put back at once. With a mask of 022 the
    // expected mode below is 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
  }
}

TEST(ReplacedFile, AbandonedWriteKeepsTheTarget) {
  TempFolder dir;
  const std::string target = dir.file("map.fits");
  writeText(target, "good");
  for (const bool explicitDiscard : {true, false}) {
    {
      // The inner block ends this object's life before the checks, so the second pass tests the
      // destructor alone.
      ReplacedFile out;
      std::string reason;
      ASSERT_TRUE(out.open(target, reason)) << reason;
      writeText(out.path(), "half");
      if (explicitDiscard) out.discard();
    }
    EXPECT_EQ(readAll(target), "good");
    EXPECT_EQ(entries(dir), 1u);
  }
}

TEST(ReplacedFile, TargetsThatCannotBeReplacedAreRefusedBeforeAnyFileIsMade) {
  TempFolder dir;
  std::filesystem::create_directory(dir.file("folder"));
  // The 300-character name exceeds the 255-byte limit usual on Linux file systems.
  const struct {
    const char* what;
    std::string target;
  } rows[] = {
      {"a folder", dir.file("folder")},
      {"a device", "/dev/null"},
      {"in a missing folder", dir.file("missing/out.fits")},
      {"a name too long for the folder", dir.file(std::string(300, 'n'))},
      {"no path", ""},
  };
  for (const auto& row : rows) {
    ReplacedFile out;
    std::string reason;
    EXPECT_FALSE(out.open(row.target, reason)) << row.what;
    EXPECT_FALSE(reason.empty()) << row.what;
    EXPECT_EQ(out.path(), "") << row.what;
  }
  // The one entry is the folder created above, so no refused open left a file.
  EXPECT_EQ(entries(dir), 1u);
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder")));
}

// A child writes half a file, tells the parent, and waits for the signal.
TEST(ReplacedFile, InterruptedWriterRemovesItsFileAndDiesOfTheSignal) {
  for (const int signo : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signo));
    TempFolder dir;
    const std::string target = dir.file("regions.fits");
    writeText(target, "good");
    // The pipe orders the two processes: the child sends its byte only after the half file is
    // written, and the parent signals only after reading it.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ReplacedFile out;
      std::string reason;
      // _exit skips destructors and exit handlers, so the child cannot remove the folder it shares
      // with the parent.
      if (!out.open(target, reason)) ::_exit(3);
      writeText(out.path(), "half");
      if (::write(ready[1], "x", 1) != 1) ::_exit(4);
      // The child never leaves this loop, so no destructor runs and the removal must come from the
      // signal handling.
      for (;;) ::pause();
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(entries(dir), 2u);  // the half-written file beside the target
    ::kill(pid, signo);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The child must die of the signal itself; a handler that called exit would fail here.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), signo);
    EXPECT_EQ(readAll(target), "good");
    EXPECT_EQ(entries(dir), 1u);
  }
}

}  // namespace
