#pragma once
// The thread "solar-public-feeds": every tick it decides Pulse access (asking
// the Pulse side through FeedSession and the session gate), picks
// the first due feed while the gate is open, sends one conditional request,
// merges and stores the result and rewrites the cache file.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "core/clock.hpp"
#include "core/settings/feeds.hpp"
#include "core/threads.hpp"
#include "feeds/feed_cache.hpp"
#include "feeds/feed_request.hpp"
#include "feeds/state.hpp"
#include "pulse_gate/feed_session.hpp"
#include "pulse_gate/session_gate.hpp"

namespace corvane::feeds {

// Sends one GET with the given headers; the body is capped by the caller's limit.
using Fetcher = std::function<FetchAnswer(const std::string& url, const std::map<std::string, std::string>& headers)>;

// evaluate_solar_notifications(key, data, kp_known, kp, now)
using Evaluator = std::function<void(const std::string& key, const json& data, bool kp_known, double kp,
                                     std::uint64_t now)>;

struct FeedEngineParts {
  FeedSettings settings;
  Clock* clock = nullptr;
  SharedState solar;
  std::shared_ptr<pulse_gate::FeedSession> session;
  pulse_gate::SessionGate* gate = nullptr;
  Fetcher fetch;
  Normalizer normalize;
  Evaluator evaluate;
  std::filesystem::path cache_file;
  std::function<std::uint64_t()> random64;
  // One line for the error stream; empty: standard error.
  std::function<void(const std::string& line)> report;
};

class FeedEngine {
 public:
  explicit FeedEngine(FeedEngineParts parts);

  // One tick without its leading sleep; Stop when the thread must end.
  Cycle cycle();

  // The access decision of one tick (public for tests).
  bool decide_access();

 private:
  void save(const std::string& text);

  FeedEngineParts p_;
  std::vector<FeedRow> table_;
  CacheSave last_save_ = CacheSave::Written;
  std::optional<SteadyTime> last_attempt_;  // this thread's last session check
};

}  // namespace corvane::feeds
