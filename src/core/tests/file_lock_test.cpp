#include "core/file_lock.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "core/testing/temp_dir.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

bool make_socket(const fs::path& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.string().size() >= sizeof(address.sun_path)) {
    ::close(fd);
    return false;
  }
  std::strcpy(address.sun_path, path.c_str());
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);
  return bound;
}

// Whatever sits at the lock file's name, the take gets its lock at once or at
// the next take, and nothing the entry held is lost: a link or an empty
// folder goes alone, anything else is kept beside the lock under ".bad".
TEST(FileLock, AnEntryAtTheLockNameIsClearedWithoutLosingWhatItHolds) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& lock, const fs::path& root)> plant;
    std::function<void(const fs::path& lock, const fs::path& root)> check;
  };
  const auto nothing_aside = [](const fs::path& lock, const fs::path&) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(lock.string() + ".bad")));
  };
  const std::vector<Case> cases = {
      {"folder with files",
       [](const fs::path& lock, const fs::path&) {
         fs::create_directories(lock / "inner");
         write_text(lock / "inner" / "f", "kept");
         write_text(lock / "g", "also kept");
       },
       [](const fs::path& lock, const fs::path&) {
         EXPECT_EQ(read_text(lock.string() + ".bad/inner/f"), "kept");
         EXPECT_EQ(read_text(lock.string() + ".bad/g"), "also kept");
       }},
      {"folder with files, .bad taken",
       [](const fs::path& lock, const fs::path&) {
         write_text(lock.string() + ".bad", "earlier");
         fs::create_directories(lock.string() + ".bad.1");
         fs::create_directory(lock);
         write_text(lock / "f", "kept");
       },
       [](const fs::path& lock, const fs::path&) {
         EXPECT_EQ(read_text(lock.string() + ".bad"), "earlier");
         EXPECT_TRUE(fs::is_empty(lock.string() + ".bad.1"));
         EXPECT_EQ(read_text(lock.string() + ".bad.2/f"), "kept");
       }},
      {"empty folder", [](const fs::path& lock, const fs::path&) { fs::create_directory(lock); }, nothing_aside},
      {"link to a file",
       [](const fs::path& lock, const fs::path& root) {
         write_text(root / "target", "target");
         fs::create_symlink(root / "target", lock);
       },
       [&](const fs::path& lock, const fs::path& root) {
         nothing_aside(lock, root);
         EXPECT_EQ(read_text(root / "target"), "target");
       }},
      {"link to a folder",
       [](const fs::path& lock, const fs::path& root) {
         fs::create_directory(root / "folder");
         write_text(root / "folder" / "f", "kept");
         fs::create_directory_symlink(root / "folder", lock);
       },
       [&](const fs::path& lock, const fs::path& root) {
         nothing_aside(lock, root);
         EXPECT_EQ(read_text(root / "folder" / "f"), "kept");
       }},
      {"dangling link", [](const fs::path& lock, const fs::path& root) { fs::create_symlink(root / "nowhere", lock); },
       nothing_aside},
      {"fifo", [](const fs::path& lock, const fs::path&) { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); },
       [](const fs::path& lock, const fs::path&) {
         EXPECT_TRUE(fs::is_fifo(fs::symlink_status(lock.string() + ".bad")));
       }},
      {"socket", [](const fs::path& lock, const fs::path&) { ASSERT_TRUE(make_socket(lock)); },
       [](const fs::path& lock, const fs::path&) {
         EXPECT_TRUE(fs::is_socket(fs::symlink_status(lock.string() + ".bad")));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir("corvane-lock");
    const fs::path lock = dir / "store.json.lock";
    c.plant(lock, dir.path());
    int failed = 0;
    for (int n = 0; n < 3; ++n) failed += FileLock::take(lock, std::chrono::milliseconds(0)).held() ? 0 : 1;
    EXPECT_LE(failed, 1) << "at most one failed take";
    EXPECT_TRUE(FileLock::take(lock, std::chrono::milliseconds(0)).held());
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(lock)));
    c.check(lock, dir.path());
  }
}

struct stat entry_of(mode_t type, dev_t device) {
  struct stat st {};
  st.st_mode = type | 0600;
  st.st_dev = device;
  return st;
}

// An entry of another file system at the name is a mount: left as it is,
// whatever its kind. A link always lies in its folder's file system.
TEST(FileLock, AnEntryOfAnotherFileSystemIsLeftAlone) {
  struct Case {
    mode_t type;
    dev_t device;
    PlantedAction action;
  };
  const struct stat folder = entry_of(S_IFDIR, 7);
  const Case cases[] = {
      {S_IFREG, 7, PlantedAction::Leave},
      {S_IFREG, 8, PlantedAction::Leave},
      {S_IFLNK, 7, PlantedAction::RemoveLink},
      {S_IFDIR, 7, PlantedAction::RemoveEmptyFolderOrSetAside},
      {S_IFDIR, 8, PlantedAction::Leave},
      {S_IFIFO, 7, PlantedAction::SetAside},
      {S_IFIFO, 8, PlantedAction::Leave},
      {S_IFSOCK, 7, PlantedAction::SetAside},
      {S_IFCHR, 7, PlantedAction::SetAside},
      {S_IFBLK, 8, PlantedAction::Leave},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " on device " + std::to_string(c.device));
    EXPECT_EQ(planted_action(entry_of(c.type, c.device), folder), c.action);
  }
}

// A file system mounted at the lock's name keeps every file; the take fails.
// Needs a mount namespace of its own, so root; skipped otherwise.
TEST(FileLock, AMountAtTheLockNameKeepsItsFiles) {
  testing::TempDir dir("corvane-lock");
  const fs::path lock = dir / "store.json.lock";
  fs::create_directory(lock);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("corvane-test", lock.c_str(), "tmpfs", 0, "size=64k") != 0)
      ::_exit(77);
    { std::ofstream(lock / "f") << "kept"; }
    const bool held = FileLock::take(lock, std::chrono::milliseconds(0)).held();
    const bool kept = read_text(lock / "f") == "kept";
    const bool mounted = fs::exists(lock / "f") && !fs::exists(lock.string() + ".bad");
    ::_exit(!held && kept && mounted ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Why a take failed tells a lock another open file holds from any other failure.
TEST(FileLock, AFailedTakeSaysWhy) {
  testing::TempDir dir("corvane-lock");
  const fs::path lock = dir / "round.lock";
  {
    const FileLock first = FileLock::take(lock, std::chrono::milliseconds(0));
    ASSERT_TRUE(first.held());
    EXPECT_EQ(first.error(), 0);
    const FileLock second = FileLock::take(lock, std::chrono::milliseconds(0));
    EXPECT_FALSE(second.held());
    EXPECT_TRUE(second.held_elsewhere());
  }
  const FileLock missing = FileLock::take(dir / "gone" / "round.lock", std::chrono::milliseconds(0));
  EXPECT_FALSE(missing.held());
  EXPECT_EQ(missing.error(), ENOENT);
  write_text(dir / "file", "x");
  const FileLock not_a_folder = FileLock::take(dir / "file" / "round.lock", std::chrono::milliseconds(0));
  EXPECT_EQ(not_a_folder.error(), ENOTDIR);
  EXPECT_FALSE(not_a_folder.held_elsewhere());
}

}  // namespace
}  // namespace corvane
