#include "platform/webview/release_check.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/main_loop/main_thread.hpp"

namespace corvane::platform {

namespace {
std::atomic<bool> g_abort{false};
std::atomic<std::uint64_t> g_off_main{0};
}  // namespace

void abort_on_release_off_main() { g_abort = true; }

void note_webkit_release(const char* what) {
  if (on_main_thread()) return;
  g_off_main.fetch_add(1);
  if (g_abort.load()) {
    std::fprintf(stderr, "%s released off the main thread\n", what);
    std::fflush(stderr);
    std::abort();
  }
}

std::uint64_t releases_off_main() { return g_off_main.load(); }

}  // namespace corvane::platform
