#pragma once
// The seam between a detection round and its tool chain. The round fetches,
// checks and caches the three SDO files; when their signature changed it
// hands over to one chain step, which runs the tools and reads their result.
// The round alone changes the cache: on success it takes the returned rows,
// the new signature and now_unix as the time of the analysis; on failure the
// sentence ends the round and the previous rows stay.
#include <filesystem>
#include <functional>

#include "core/clock.hpp"
#include "core/result.hpp"
#include "core/strict_json.hpp"

namespace corvane::coronal_local {

struct ChainInput {
  // Holds the accepted inputs and receives every file of the chain, with no sub-folder.
  std::filesystem::path detection_dir;
  // "regions.config" and the three tools.
  std::filesystem::path engine_dir;
  // The accepted inputs, all directly in detection_dir.
  std::filesystem::path aia193;  // "193.fits"
  std::filesystem::path aia211;  // "211.fits"
  std::filesystem::path hmi;     // "hmi.fits"
  // The rows of the last successful analysis, for matching holes seen before.
  const json& previous_rows;
  // now_unix for the age test of the result; the monotonic clock for tool time limits.
  const Clock& clock;
};

// The new hole rows (a JSON array), or the sentence that ends the round.
using ChainStep = std::function<Result<json>(const ChainInput& input)>;

}  // namespace corvane::coronal_local
