#pragma once
// An exclusive advisory lock across processes: a flock on a lock file that
// stays in place. Copies of the program that share a data folder take it
// around whatever must not interleave between them.
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>

namespace corvane {

// How long a store's save or open waits for another copy's: saves take
// milliseconds, but a loaded disk may hold an fsync for seconds.
inline constexpr std::chrono::milliseconds kStoreLockWait{5000};

class FileLock {
 public:
  // Waits up to `wait` for the lock (zero: one try). An entry that is not a
  // regular file at the path is cleared (planted_action) and the open tried
  // again, so a planted entry costs no more than this one take; nothing it
  // holds is ever deleted.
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
  // Why a take failed: EWOULDBLOCK while another open file (another copy)
  // holds the lock, else the system's errno (ENOENT for a missing folder,
  // EACCES, ENOSPC, ...); 0 while held or never taken.
  int error() const { return error_; }
  bool held_elsewhere() const { return error_ == EWOULDBLOCK; }

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  static FileLock failed(int error);
  int fd_ = -1;
  int error_ = 0;
};

// What a take does with an entry at the lock file's name (lstat of the
// entry, stat of its folder): a link is removed alone, an empty folder is
// removed, a folder with content or any other kind of entry is renamed to
// "<lock>.bad" (or "<lock>.bad.1", ... when that name is taken), and an entry
// of another file system (a mount) is left alone, as is a regular file.
enum class PlantedAction { Leave, RemoveLink, RemoveEmptyFolderOrSetAside, SetAside };
PlantedAction planted_action(const struct stat& entry, const struct stat& folder);

// "<target>.lock": the lock file of one stored file, beside it.
std::filesystem::path lock_file_beside(const std::filesystem::path& target);

}  // namespace corvane
