#pragma once
// What a view does when its web process ends: the program's own ending of it
// is left alone; a crash, WebKit's memory limit, an unannounced end or the end
// of the network process that served it loads the page again, until
// the ends within the window pass the reloads allowed, when the view shows
// that it stopped instead of starting a loop.
#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <optional>

#include "core/clock.hpp"

namespace corvane::platform {

// Unannounced: a load left neither finished nor loading (WebKit ended the web
// process without the signal). SharerUnannounced: that end, found by another
// view served by the same web process, for a view whose page had finished.
// NetworkEnded: the context's network process ended, so the page can fetch
// nothing more.
enum class ProcessEnd { Crashed, MemoryLimit, Unannounced, SharerUnannounced, NetworkEnded, ByProgram };
enum class AfterEnd { Nothing, Reload, ShowStopped };

class ProcessExits {
 public:
  ProcessExits(std::shared_ptr<const Clock> clock, std::chrono::seconds window, std::size_t reloads);

  // Counts the end (unless the program's own) and says what the view does.
  // WebKit often ends the fresh process of a reload unannounced: that is the
  // end the reload follows once more, counted once; the next unannounced end
  // of that page counts again, so a page whose process keeps ending stops.
  AfterEnd note(ProcessEnd end);
  // A page finished loading: the reload, if any, went well.
  void loaded() { reloading_after_.reset(); }

 private:
  std::shared_ptr<const Clock> clock_;
  std::chrono::seconds window_;
  std::size_t reloads_;
  std::deque<SteadyTime> ends_;
  // The end whose reload has not finished loading yet.
  std::optional<ProcessEnd> reloading_after_;
};

}  // namespace corvane::platform
