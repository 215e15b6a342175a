#pragma once
// WebKit tells the program nothing when the network process of a context
// ends (a crash, the kernel's OOM killer): the context's pages then look
// loaded, but each request they make fails. Each context's network process
// is found among the program's own children by the files of that context it
// holds open (its cookies and HSTS stores), and watched through a pidfd.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glib.h>

namespace corvane::platform {

// Whether pid is now a child of parent whose command name (as the kernel
// keeps it, 15 characters) starts with name_prefix.
bool is_child_named(pid_t pid, pid_t parent, std::string_view name_prefix);
// The children of parent so named.
std::vector<pid_t> child_processes_named(pid_t parent, std::string_view name_prefix);

// Whether pid holds a file open below one of folders.
bool holds_file_under(pid_t pid, const std::vector<std::filesystem::path>& folders);

inline constexpr std::string_view kNetworkProcessName = "WebKitNetworkPr";

class NetworkProcessWatch {
 public:
  // Called on the main thread with the key given to watch(), settle after
  // the process found for it ended: the pidfd tells at once, WebKit a moment
  // later, and a page loaded before WebKit knows goes to the dead process.
  using Ended = std::function<void(const std::string& key, pid_t pid)>;
  NetworkProcessWatch(std::chrono::milliseconds settle, Ended ended);
  ~NetworkProcessWatch();
  NetworkProcessWatch(const NetworkProcessWatch&) = delete;
  NetworkProcessWatch& operator=(const NetworkProcessWatch&) = delete;

  // Unless a live process is watched for key: finds the child network
  // process that holds a file below one of folders open and watches it.
  // False when none is found (not started yet, or started again later, or
  // ended while it was asked).
  bool watch(const std::string& key, const std::vector<std::filesystem::path>& folders);
  bool watching(const std::string& key) const;

 private:
  struct Watched;
  static gboolean on_exit(gint fd, GIOCondition, gpointer data);
  static gboolean on_settled(gpointer data);
  std::chrono::milliseconds settle_;
  Ended ended_;
  // A process still watched, or ended and waiting for settle_.
  std::map<std::string, std::unique_ptr<Watched>> watched_;
};

}  // namespace corvane::platform
