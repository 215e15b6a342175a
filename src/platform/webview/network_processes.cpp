/*
 * Finds the child process of this program that has files open under given folders, and tells the
 * owner once it has exited. watch() scans /proc for children with the right name, confirms the
 * match through a pidfd and hands that to the GLib main loop. The exit then passes through
 * on_exit, which starts a settle delay, and on_settled, which removes the entry and calls the
 * ended callback. Each key has at most one entry in watched_, and it stays there through the
 * delay.
 */
#include "platform/webview/network_processes.hpp"

#include <dirent.h>
#include <glib-unix.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "system/process/launcher.hpp"
#include "system/process/pidfd.hpp"
#include "system/process/proc_stat.hpp"
#include "system/process/unique_fd.hpp"

namespace corvane::platform {

namespace fs = std::filesystem;

// Field 4 of the stat record is the parent's pid. The kernel cuts the name to 15 characters, so
// WebKitNetworkProcess reads as WebKitNetworkPr and a longer prefix never matches. A process that
// has gone gives false.
bool is_child_named(pid_t pid, pid_t parent, std::string_view name_prefix) {
  auto stat = process::ProcStat::read(pid);
  return stat && stat->name().compare(0, name_prefix.size(), name_prefix) == 0 &&
         stat->unsigned_field(4) == static_cast<std::uint64_t>(parent);
}

std::vector<pid_t> child_processes_named(pid_t parent, std::string_view name_prefix) {
  std::vector<pid_t> out;
  DIR* proc = opendir("/proc");
  if (!proc) return out;
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    // Skips entries that are not wholly a number: "self" stops the parse at its first letter,
    // while "1234" is read to the end.
    if (*end || pid <= 0) continue;
    if (is_child_named(static_cast<pid_t>(pid), parent, name_prefix)) out.push_back(static_cast<pid_t>(pid));
  }
  closedir(proc);
  return out;
}

bool holds_file_under(pid_t pid, const std::vector<fs::path>& folders) {
  // The kernel names each open file by its resolved path.
  std::vector<std::string> bases;
  for (const auto& folder : folders) {
    // An empty folder would become the base "/" and match every absolute path.
    if (folder.empty()) continue;
    std::error_code ec;
    const fs::path resolved = fs::weakly_canonical(folder, ec);
    // The slash at the end keeps the match to whole names: with /data/web as the folder,
    // /data/web2/x does not count as inside it.
    bases.push_back((ec ? folder : resolved).string() + "/");
  }
  std::error_code ec;
  // If the process is gone or its descriptors may not be listed, ec is set and the answer is
  // false.
  for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code link_ec;
    const std::string target = fs::read_symlink(it->path(), link_ec).string();
    // A descriptor can be closed between the listing and this read; it is skipped and the rest
    // still count.
    if (link_ec) continue;
    for (const auto& base : bases) {
      if (target.compare(0, base.size(), base) == 0) return true;
    }
  }
  return false;
}

// GLib holds a raw pointer to this record, so it lives behind a unique_ptr whose target stays put
// when the map changes. The destructor removes the source before the members go, so the loop stops
// polling the pidfd before it is closed.
struct NetworkProcessWatch::Watched {
  NetworkProcessWatch* owner = nullptr;
  std::string key;
  pid_t pid = 0;
  process::UniqueFd pidfd;
  guint source = 0;  // the pidfd's, then the settle timeout's
  bool ended = false;
  ~Watched() {
    if (source) g_source_remove(source);
  }
};

NetworkProcessWatch::NetworkProcessWatch(std::chrono::milliseconds settle, Ended ended)
    : settle_(settle), ended_(std::move(ended)) {}

// False during the settle delay as well, although the entry is still in the map.
bool NetworkProcessWatch::watching(const std::string& key) const {
  auto it = watched_.find(key);
  return it != watched_.end() && !it->second->ended;
}

NetworkProcessWatch::~NetworkProcessWatch() = default;

// True if a live process is watched under the key, whether found now or earlier. The first child
// that passes the checks is taken; with none, nothing is stored and the caller may try again.
bool NetworkProcessWatch::watch(const std::string& key, const std::vector<fs::path>& folders) {
  // One ended and not yet told of is not replaced: its views load again first.
  if (watched_.count(key)) return watching(key);
  const pid_t self = getpid();
  for (pid_t pid : child_processes_named(self, kNetworkProcessName)) {
    if (!holds_file_under(pid, folders)) continue;
    process::UniqueFd fd(process::open_pidfd(pid));
    if (!fd) continue;
    // The pidfd names one process for good, but WebKit reaps its children, so
    // the pid may have gone to another process since the look. Asked again,
    // and found still running after, the answers were the pidfd's process's.
    if (!is_child_named(pid, self, kNetworkProcessName) || !holds_file_under(pid, folders) ||
        process::wait_for_exit(fd.get(), std::chrono::milliseconds(0)))
      continue;
    auto watched = std::make_unique<Watched>();
    watched->owner = this;
    watched->key = key;
    watched->pid = pid;
    watched->pidfd = std::move(fd);
    // A pidfd becomes readable when its process exits.
    watched->source = g_unix_fd_add(watched->pidfd.get(), G_IO_IN, on_exit, watched.get());
    watched_[key] = std::move(watched);
    return true;
  }
  return false;
}

gboolean NetworkProcessWatch::on_exit(gint, GIOCondition, gpointer data) {
  auto* watched = static_cast<Watched*>(data);
  watched->ended = true;
  // The id of the finished descriptor source is overwritten by the timer's; returning
  // G_SOURCE_REMOVE takes the old source away, so the destructor needs to know only the new one.
  watched->source = g_timeout_add(static_cast<guint>(watched->owner->settle_.count()), on_settled, watched);
  return G_SOURCE_REMOVE;
}

gboolean NetworkProcessWatch::on_settled(gpointer data) {
  auto* watched = static_cast<Watched*>(data);
  NetworkProcessWatch* self = watched->owner;
  // Copied out because the erase below destroys the record they live in.
  const std::string key = watched->key;
  const pid_t pid = watched->pid;
  watched->source = 0;  // removed by returning G_SOURCE_REMOVE
  // Erased before the callback, so the callback can call watch() with the same key and start
  // afresh.
  self->watched_.erase(key);
  if (self->ended_) self->ended_(key, pid);
  return G_SOURCE_REMOVE;
}

}  // namespace corvane::platform
