#include "core/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace corvane {

namespace {

namespace fs = std::filesystem;

// "<lock>.bad", then "<lock>.bad.1" and on: enough for entries planted again and again.
constexpr int kSetAsideNames = 100;

// The lock file itself, never what a link at its name points to; O_NONBLOCK
// keeps a FIFO from stalling the open. -1 with errno on failure.
int open_lock_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

std::optional<struct stat> entry_status(const fs::path& path, bool follow) {
  struct stat st {};
  if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return std::nullopt;
  return st;
}

// Moves the entry to a free name beside it, never over another entry; the
// name it now has.
std::optional<fs::path> rename_aside(const fs::path& path) {
  for (int n = 0; n < kSetAsideNames; ++n) {
    const fs::path aside = path.string() + (n == 0 ? std::string(".bad") : ".bad." + std::to_string(n));
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
    if (errno == EEXIST) continue;
    // A file system without RENAME_NOREPLACE: look first, then rename.
    if (errno != EINVAL) return std::nullopt;
    if (entry_status(aside, false)) continue;
    if (::rename(path.c_str(), aside.c_str()) == 0) return aside;
    return std::nullopt;
  }
  return std::nullopt;
}

// An entry that cannot serve as the lock file. Nothing holds a flock on it,
// so clearing the name takes nothing from another copy; what it holds is
// kept beside it.
bool clear_planted(const fs::path& path) {
  const auto entry = entry_status(path, false);
  const fs::path parent = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  const auto folder = entry_status(parent, true);
  if (!entry || !folder) return false;
  switch (planted_action(*entry, *folder)) {
    case PlantedAction::Leave:
      return false;
    case PlantedAction::RemoveLink: {
      // Moved first, so that whatever took the link's place meanwhile is
      // kept aside rather than removed.
      const auto aside = rename_aside(path);
      if (!aside) return false;
      const auto moved = entry_status(*aside, false);
      if (moved && S_ISLNK(moved->st_mode) && moved->st_ino == entry->st_ino && moved->st_dev == entry->st_dev)
        ::unlink(aside->c_str());
      return true;
    }
    case PlantedAction::RemoveEmptyFolderOrSetAside:
      // rmdir removes only an empty folder; one with content is moved aside.
      if (::rmdir(path.c_str()) == 0) return true;
      if (errno != ENOTEMPTY && errno != EEXIST) return false;
      return rename_aside(path).has_value();
    case PlantedAction::SetAside:
      return rename_aside(path).has_value();
  }
  return false;
}

// The flock on fd within `wait`; closes fd when it cannot be had. 0, or the
// errno of the failure (EWOULDBLOCK: another open file holds it).
int lock_within(int fd, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  auto pause = std::chrono::milliseconds(1);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if ((error != EWOULDBLOCK && error != EINTR) || std::chrono::steady_clock::now() >= deadline) {
      ::close(fd);
      return error == EINTR ? EWOULDBLOCK : error;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(16));
  }
  return 0;
}

}  // namespace

PlantedAction planted_action(const struct stat& entry, const struct stat& folder) {
  if (S_ISREG(entry.st_mode)) return PlantedAction::Leave;
  // A link lies in the folder itself; what it points to is never touched.
  if (S_ISLNK(entry.st_mode)) return PlantedAction::RemoveLink;
  // Another file system mounted at the name: nothing of it is ours.
  if (entry.st_dev != folder.st_dev) return PlantedAction::Leave;
  if (S_ISDIR(entry.st_mode)) return PlantedAction::RemoveEmptyFolderOrSetAside;
  return PlantedAction::SetAside;
}

FileLock FileLock::take(const fs::path& lock_file, std::chrono::milliseconds wait) {
  int fd = open_lock_file(lock_file);
  if (fd < 0) {
    const int error = errno;
    if (!clear_planted(lock_file)) return failed(error);
    fd = open_lock_file(lock_file);
    if (fd < 0) return failed(errno);
  }
  if (const int error = lock_within(fd, wait); error != 0) return failed(error);
  return FileLock(fd);
}

FileLock FileLock::take_folder(const fs::path& folder, std::chrono::milliseconds wait) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return failed(errno);
  if (const int error = lock_within(fd, wait); error != 0) return failed(error);
  return FileLock(fd);
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // releases the flock
}

FileLock::FileLock(FileLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), error_(std::exchange(other.error_, 0)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    error_ = std::exchange(other.error_, 0);
  }
  return *this;
}

FileLock FileLock::failed(int error) {
  FileLock lock;
  lock.error_ = error != 0 ? error : EIO;
  return lock;
}

fs::path lock_file_beside(const fs::path& target) { return target.string() + ".lock"; }

}  // namespace corvane
