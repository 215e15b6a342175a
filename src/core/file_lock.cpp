#include "core/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>

namespace corvane {

namespace {

namespace fs = std::filesystem;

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

// An entry that cannot serve as the lock file. Nothing holds a flock on it,
// so removing it takes nothing from another copy.
bool remove_planted(const fs::path& path) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(path, ec);
  if (ec || st.type() == fs::file_type::regular || st.type() == fs::file_type::not_found) return false;
  if (st.type() == fs::file_type::directory) return fs::remove_all(path, ec) > 0 && !ec;
  return ::unlink(path.c_str()) == 0;
}

// The flock on fd within `wait`; closes fd when it cannot be had.
bool lock_within(int fd, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  auto pause = std::chrono::milliseconds(1);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
      ::close(fd);
      return false;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(16));
  }
  return true;
}

}  // namespace

FileLock FileLock::take(const fs::path& lock_file, std::chrono::milliseconds wait) {
  int fd = open_lock_file(lock_file);
  if (fd < 0 && remove_planted(lock_file)) fd = open_lock_file(lock_file);
  if (fd < 0 || !lock_within(fd, wait)) return {};
  return FileLock(fd);
}

FileLock FileLock::take_folder(const fs::path& folder, std::chrono::milliseconds wait) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || !lock_within(fd, wait)) return {};
  return FileLock(fd);
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // releases the flock
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

fs::path lock_file_beside(const fs::path& target) { return target.string() + ".lock"; }

}  // namespace corvane
