#pragma once
// The miner supervisor: once an identity is verified it makes sure the checked
// miner lies in the mining folder (downloading and unpacking the release when
// it does not), and after a pause it relaunches the miner for the same
// approval once a fresh identity equal to the binding is verified. It never
// starts the miner for the first time; that takes the user's start.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/clock.hpp"
#include "core/result.hpp"
#include "core/settings/mining.hpp"
#include "mining/launch.hpp"
#include "mining/session.hpp"
#include "net/http_client.hpp"

namespace corvane::mining {

inline constexpr std::string_view kPreparationFailed = "Miner preparation failed. Check download, disk and integrity.";
inline constexpr std::string_view kRepairReason = "Miner integrity check failed. Start again after repair.";
inline constexpr std::string_view kRelaunchFailed = "Rigel launch failed. Retry in 30 seconds.";
inline constexpr std::string_view kResumed = "Mining resumed for the verified wallet.";
inline constexpr std::string_view kDownloadName = "rigel.download";

// Builds the blocking client of the mining code (mining_http_client), or fails.
using HttpClientFactory = std::function<Result<net::HttpClient>()>;

struct Supervisor {
  std::shared_ptr<State> mining;
  std::shared_ptr<const MinerLaunch> launch;  // its settings name the release
  HttpClientFactory http_client;
};

// Makes "rigel" in the folder present and checked: an existing file is only
// checked; otherwise the release archive is downloaded (redirects by hand),
// checked, and its entry unpacked to "rigel.download", flushed, checked and
// renamed into place. False on any failure; the cause is not told.
bool prepare_miner(const MiningSettings& settings, const std::filesystem::path& folder,
                   const HttpClientFactory& http_client);

// The archive's half of a preparation: its size and SHA-256, then the entry
// unpacked (CRC-32 checked while copying, streamed to disk) to
// "rigel.download", flushed, checked and renamed to "rigel".
bool install_miner_from_archive(const std::string& archive, const MiningSettings& settings,
                                const std::filesystem::path& folder);

// One cycle of the thread "miner-supervisor" (every second, the first one
// second after the start): prepares or resumes under the rules of the
// session. A poisoned mining lock skips the cycle.
void cycle(Supervisor& supervisor, const Clock& clock);

}  // namespace corvane::mining
