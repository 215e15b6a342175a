#pragma once
// An exclusive advisory lock across processes: a flock on a lock file that
// stays in place. Copies of the program that share a data folder take it
// around whatever must not interleave between them.
#include <chrono>
#include <filesystem>

namespace corvane {

// How long a store's save or open waits for another copy's: saves take
// milliseconds, but a loaded disk may hold an fsync for seconds.
inline constexpr std::chrono::milliseconds kStoreLockWait{5000};

class FileLock {
 public:
  // Waits up to `wait` for the lock (zero: one try). A link, folder or
  // other entry that is not a regular file at the path is removed and the
  // open tried again, so a planted entry costs no more than this one take.
  static FileLock take(const std::filesystem::path& lock_file, std::chrono::milliseconds wait);
  // The same lock on a folder itself, for stores that keep no lock file:
  // one lock for every such store of the folder.
  static FileLock take_folder(const std::filesystem::path& folder, std::chrono::milliseconds wait);

  FileLock() = default;
  ~FileLock();
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool held() const { return fd_ >= 0; }

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// "<target>.lock": the lock file of one stored file, beside it.
std::filesystem::path lock_file_beside(const std::filesystem::path& target);

}  // namespace corvane
