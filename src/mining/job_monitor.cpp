#include "mining/job_monitor.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>

namespace corvane::mining {

namespace fs = std::filesystem;

JobMonitor::~JobMonitor() {
  // The name goes first, so no new reader can open it once the monitor is gone.
  std::error_code ec;
  fs::remove(path, ec);
}

std::string miner_log_name(std::string_view worker) {
  std::string name = "rigel-";
  name += worker;
  name += ".log";
  return name;
}

std::optional<process::UniqueFd> create_miner_log(const fs::path& path) {
  process::UniqueFd fd(::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return std::nullopt;
  return fd;
}

namespace {

bool is_miner_log_name(const std::string& name) {
  // "rigel-cv" + 12 lower-case hex digits + ".log"
  if (name.size() != 8 + 12 + 4 || !name.starts_with("rigel-cv") || !name.ends_with(".log")) return false;
  for (std::size_t i = 8; i < 20; ++i) {
    char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// A write lease is refused while any other descriptor of the file is open.
bool held_open_elsewhere(const fs::path& path) {
  process::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (!fd) return true;  // cannot tell: leave it
  if (::fcntl(fd.get(), F_SETLEASE, F_WRLCK) != 0) return true;
  ::fcntl(fd.get(), F_SETLEASE, F_UNLCK);
  return false;
}

}  // namespace

int sweep_stale_miner_logs(const fs::path& folder) {
  int removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const auto name = it->path().filename().string();
    if (!is_miner_log_name(name) || !it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    if (held_open_elsewhere(it->path())) continue;
    if (fs::remove(it->path(), ec)) ++removed;
  }
  return removed;
}

}  // namespace corvane::mining
