#pragma once
// One detection round: the three SDO files fetched conditionally, checked
// from their raw bytes and cached in the detection folder; when their
// signature changed, the chain step runs the tools on them.
#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/clock.hpp"
#include "core/result.hpp"
#include "core/sha256.hpp"
#include "core/settings/coronal.hpp"
#include "coronal_local/cache.hpp"
#include "coronal_local/chain_step.hpp"
#include "feeds/feed_engine.hpp"

namespace corvane::coronal_local {

struct Source {
  std::string_view key;
  std::string_view path;  // on the JSOC data endpoint
};

// In the order a round fetches them.
inline constexpr std::array<Source, 3> kSources{{
    {"193", "/data/aia/synoptic/mostrecent/AIAsynoptic0193.fits"},
    {"211", "/data/aia/synoptic/mostrecent/AIAsynoptic0211.fits"},
    {"hmi", "/data/hmi/images/latest/HMI_latest_Mag.fits"},
}};

// "<key>.fits" in the detection folder.
std::filesystem::path source_file(const std::filesystem::path& detection_dir, std::string_view key);

// The hashes of "193", "211" and "hmi" joined by ":" (194 characters).
std::string input_signature(const Inputs& inputs);

struct RoundParts {
  CoronalSettings settings;
  feeds::Fetcher fetch;  // bodies capped at the settings' FITS limit
  const Clock* clock = nullptr;
  std::filesystem::path detection_dir;
  std::filesystem::path engine_dir;
  ChainStep chain;
};

// Updates cache.inputs source by source, and signature, rows and
// last_analysis only after a successful chain. Fails with the round's one
// sentence; no later source is fetched after a failure.
Status coronal_local_round(const RoundParts& parts, Cache& cache);

}  // namespace corvane::coronal_local
