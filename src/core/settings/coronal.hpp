#pragma once
// Local coronal-hole detection: SDO inputs, tool digests, limits.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/build_info.hpp"

namespace corvane {

struct CoronalSettings {
  // The detection folder (the three tools and "regions.config"), by its path
  // from the program's folder.
  std::string engine_folder = std::string(build_info::kLibexecFromProgram) + "/coronal-engine";

  // The JSOC data endpoint; the three file paths below it are fixed.
  std::string jsoc_base = "https://jsoc1.stanford.edu";

  // The thread tests every tick whether a round is due; rounds start at most
  // once per round spacing, counted on the monotonic clock.
  std::chrono::milliseconds tick{2'000};
  std::chrono::milliseconds round_spacing{300'000};

  std::string user_agent = "CorvaneDesktop/0.6 LocalVorstal";
  std::chrono::milliseconds connect_timeout{5'000};
  std::chrono::milliseconds total_timeout{20'000};

  // A download of more bytes is refused; "cache.json" must stay below its limit.
  std::size_t fits_body_limit = 5'000'000;
  std::size_t cache_file_limit = 1'000'000;

  // Header checks: how far an observation may lie ahead of or behind now, and
  // how far apart the two AIA channels may be.
  std::uint64_t max_future_seconds = 120;
  std::uint64_t max_age_seconds = 86'400;
  std::uint64_t max_channel_gap_seconds = 120;

  // Each tool of the chain must end within the limit; it is polled, never
  // waited for, at the poll period.
  std::chrono::milliseconds detector_limit{60'000};
  std::chrono::milliseconds detector_poll{50};
};

}  // namespace corvane
