#pragma once
// launch_miner: the only place the miner is started, for start_mining and for
// the supervisor's resumption. The caller holds the mining lock.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.hpp"
#include "core/result.hpp"
#include "core/settings/mining.hpp"
#include "mining/session.hpp"
#include "system/process/launcher.hpp"

namespace corvane::mining {

// Starts the program at path with the arguments (argv[1..]) from the checked
// descriptor, which it consumes.
using StartMiner = std::function<Result<std::unique_ptr<MinerChild>>(
    const std::filesystem::path& program, const std::vector<std::string>& arguments, process::UniqueFd executable)>;
// Starts the GPU power task for a new miner process; it runs on its own.
using StartPowerTask = std::function<void(const std::filesystem::path& folder, process::ChildIdentity miner)>;

struct MinerLaunch {
  MiningSettings settings;
  // Called by launch_miner with the mining lock held, on a blocking worker
  // (start_mining) or the supervisor's thread, never on the window's thread
  // (set-up checks this in debug builds). It blocks only while the process
  // starts, never waiting on the miner itself.
  StartMiner start;
  StartPowerTask power_task;  // empty: no task is started
  // A fresh worker name per launch.
  std::function<std::string()> worker_name = fresh_worker_name;
};

// The real starter: a job child of the launcher.
StartMiner job_miner_starter(std::shared_ptr<process::Launcher> launcher);

// The 21 arguments of the miner's command line, before "--log-file" and its path.
std::vector<std::string> miner_arguments(const MiningSettings& settings, Pool pool, const std::string& pool_user);

inline constexpr std::string_view kLaunchedStatus = "Miner launched; waiting for verified statistics.";

// The one sentence of a start without a verified payout identity.
inline constexpr std::string_view kVerifiedAccountRequired = "Verified account required";

// Errors: kVerifiedAccountRequired, "Wallet authorization expired", "Invalid
// miner identity", "Cannot open temporary job monitor", or the launcher's. The
// descriptor is closed on every refusal. From the log file on, the session
// names the new worker even when the start fails.
Status launch_miner(MiningSession& s, const Clock& clock, const std::filesystem::path& folder,
                    process::UniqueFd executable, const MinerLaunch& launch);

}  // namespace corvane::mining
