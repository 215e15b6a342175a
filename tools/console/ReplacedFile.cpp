/*
 * Replaces an output file in one step, so that a reader of the target sees the old content or the
 * new, not a part. open creates a temporary file beside the target and enters its path in a shared
 * table; commit syncs it and renames it over the target, and discard removes it. An interrupt or
 * termination signal removes the files listed in the table before the process ends.
 */
#include "ReplacedFile.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace console {

namespace {

// The temporary files a signal must remove. The handler reads only these
// fixed buffers and calls only unlink, signal and raise.
struct PendingFile {
  volatile std::sig_atomic_t used = 0;
  char path[PATH_MAX] = {};
};
// Shared by the whole process, so at most eight files can be pending at a time.
PendingFile pending[8];

extern "C" void removePendingAndDie(int signo) {
  for (PendingFile& p : pending)
    if (p.used) ::unlink(p.path);
  std::signal(signo, SIG_DFL);
  std::raise(signo);  // delivered once the handler returns: the default end
}

void installHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::signal(SIGXFSZ, SIG_IGN);
  for (int signo : {SIGINT, SIGTERM}) {
    struct sigaction old {};
    ::sigaction(signo, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;  // started to ignore it (nohup): keep ignoring
    struct sigaction action {};
    action.sa_handler = removePendingAndDie;
    sigemptyset(&action.sa_mask);
    // Blocking both signals during the handler keeps the second from interrupting the clean-up of
    // the first.
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    ::sigaction(signo, &action, nullptr);
  }
}

// Blocks SIGINT and SIGTERM while a pending entry and its file change together.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

std::string errnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

ReplacedFile::~ReplacedFile() { discard(); }

bool ReplacedFile::open(const std::string& target, std::string& reason) {
  discard();
  if (target.empty()) {
    reason = "no output path";
    return false;
  }
  struct stat info {};
  // A missing target is accepted. Devices and folders are refused, since the rename is meant to
  // replace a file.
  if (::lstat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
    reason = "not a regular file";
    return false;
  }
  const std::filesystem::path path(target);
  const std::filesystem::path folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  // The same folder keeps both names on one file system, which rename requires.
  std::string name = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
  if (name.size() >= PATH_MAX) {
    errno = ENAMETOOLONG;
    reason = errnoText("cannot create a file in its folder");
    return false;
  }
  installHandlers();
  SignalsHeld held;
  int slot = -1;
  for (int i = 0; i < int(std::size(pending)); ++i)
    if (!pending[i].used) {
      slot = i;
      break;
    }
  if (slot < 0) {
    reason = "too many output files at once";
    return false;
  }
  // Replaces the X characters in name with the ones chosen, so name holds the real path
  // afterwards.
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    reason = errnoText("cannot create a file in its folder");
    return false;
  }
  ::close(fd);
  // The path is complete before used is set, because the handler reads it as soon as the flag is
  // on.
  std::memcpy(pending[slot].path, name.c_str(), name.size() + 1);
  pending[slot].used = 1;
  target_ = target;
  temp_ = name;
  slot_ = slot;
  return true;
}

bool ReplacedFile::commit(std::string& reason) {
  if (temp_.empty()) {
    reason = "nothing to commit";
    return false;
  }
  auto fail = [&](const std::string& what) {
    // Read errno before discard, whose own calls may change it.
    reason = errnoText(what);
    discard();
    return false;
  };
  // The mask can only be read by setting it, so it is put back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const int fd = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail("cannot reopen the written file");
  // mkstemp creates the file for its owner only; a mask of 022 gives the usual 0644 here.
  if (::fchmod(fd, 0666 & ~mask) != 0 || ::fsync(fd) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return fail("cannot sync the written file");
  }
  if (::close(fd) != 0) return fail("cannot close the written file");
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) return fail("cannot rename the written file into place");
  {
    SignalsHeld held;
    // Released only after the rename, so a signal before it still removes the temporary file.
    pending[slot_].used = 0;
  }
  temp_.clear();
  slot_ = -1;
  // The rename itself reaches the disk with the folder; the file is in place
  // either way, so a folder that cannot be synced is no failure.
  const std::filesystem::path folder = std::filesystem::path(target_).parent_path();
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

// Does nothing after a commit, since temp_ is empty by then, so the destructor leaves the finished
// file alone.
void ReplacedFile::discard() {
  if (temp_.empty()) return;
  SignalsHeld held;
  ::unlink(temp_.c_str());
  pending[slot_].used = 0;
  temp_.clear();
  slot_ = -1;
}

}  // namespace console
