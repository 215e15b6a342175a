#pragma once
// The thread "coronal-local": every tick it tests whether a round is due and
// the feed gate open, runs one detection round, republishes the hole list as
// "holesLocal" and rewrites "cache.json". Copies of the program that share
// the detection folder take turns through the folder's lock file: a copy
// that finds a round under way skips its own with one line on stderr. A
// detection folder removed meanwhile is made again at the next round; any
// other failure to take the lock skips rounds until it passes, said once.
#include <filesystem>
#include <optional>

#include "core/clock.hpp"
#include "core/file_lock.hpp"
#include "core/settings/coronal.hpp"
#include "core/settings/http.hpp"
#include "core/threads.hpp"
#include "coronal_local/cache.hpp"
#include "coronal_local/chain_step.hpp"
#include "coronal_local/round.hpp"
#include "feeds/feed_engine.hpp"
#include "feeds/state.hpp"

namespace corvane::coronal_local {

inline constexpr std::string_view kRoundLockName = "round.lock";

struct WorkerParts {
  CoronalSettings settings;
  HttpSettings http;
  const Clock* clock = nullptr;
  feeds::SharedState solar;
  feeds::Evaluator evaluate;
  std::filesystem::path detection_dir;  // "coronal-local-v1"
  std::filesystem::path engine_dir;     // "coronal-engine"
  ChainStep chain;
  // Empty: the detection's own HTTP client, built from the settings.
  feeds::Fetcher fetch;
};

// The detection client: its own User-Agent, no redirects, connect 5 s, whole
// request 20 s, bodies capped at the FITS limit.
feeds::Fetcher make_detection_fetcher(const HttpSettings& http, const CoronalSettings& settings);

class CoronalWorker {
 public:
  // The start: reads "cache.json", publishes its rows when an analysis is on
  // record, and builds the client (a failure throws, which ends the thread).
  explicit CoronalWorker(WorkerParts parts);

  // One tick without its leading sleep.
  Cycle cycle();

  const Cache& cache() const { return cache_; }

 private:
  bool gate_open();
  std::optional<FileLock> take_round_lock();

  WorkerParts p_;
  RoundParts round_;
  Cache cache_;
  // Rounds are paced on the monotonic clock, so a wall clock set back does
  // not hold them off; the times written into records stay wall-clock.
  std::optional<SteadyTime> next_round_;
  // The errno of the last failure to take the round lock that was said, so
  // each reason is said once; 0 once a round ran.
  int reported_failure_ = 0;
};

}  // namespace corvane::coronal_local
