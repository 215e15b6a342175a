#include "mining/launch.hpp"

#include "mining/job_miner_child.hpp"
#include "mining/job_monitor.hpp"
#include "mining/payout_address.hpp"

namespace corvane::mining {

namespace {

bool usable_worker_name(const std::string& name) {
  if (name.empty() || name.size() > 32) return false;
  for (char c : name) {
    bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum) return false;
  }
  return true;
}

}  // namespace

StartMiner job_miner_starter(std::shared_ptr<process::Launcher> launcher) {
  return [launcher](const std::filesystem::path& program, const std::vector<std::string>& arguments,
                    process::UniqueFd executable) -> Result<std::unique_ptr<MinerChild>> {
    auto child = launcher->launch_in_job(program, arguments, std::move(executable));
    if (!child) return fail(child.error());
    return std::unique_ptr<MinerChild>(std::make_unique<JobMinerChild>(std::move(*child)));
  };
}

std::vector<std::string> miner_arguments(const MiningSettings& settings, Pool pool, const std::string& pool_user) {
  return {"-a",           "kawpow",      "--coin",          "quai",
          "-o",           pool_url(pool, settings),         "-u",
          pool_user,      "-p",          "x",               "--api-bind",
          settings.miner_api_bind,       "--no-tui",        "--no-colour",
          "--no-watchdog", "--dag-reset-mclock",            "off",
          "--fan-control", "t:[72;_][_;_-_]",               "--temp-limit",
          "tc[70-82]"};
}

Status launch_miner(MiningSession& s, const Clock& clock, const std::filesystem::path& folder,
                    process::UniqueFd executable, const MinerLaunch& launch) {
  if (!s.identity) return fail(std::string(kVerifiedAccountRequired));
  if (!s.identity_expires_at || clock.now_steady() >= *s.identity_expires_at) {
    return fail("Wallet authorization expired");
  }
  const std::string worker = launch.worker_name();
  if (!is_payout_address(s.identity->wallet) || !usable_worker_name(worker)) return fail("Invalid miner identity");

  auto arguments = miner_arguments(launch.settings, s.pool, s.identity->wallet + "." + worker);
  const auto log_path = folder / miner_log_name(worker);
  auto log = create_miner_log(log_path);
  if (!log) return fail("Cannot open temporary job monitor");
  // From here the monitor owns the file: dropping it removes the log.
  auto monitor = std::make_shared<JobMonitor>(log_path, std::move(*log));
  arguments.push_back("--log-file");
  arguments.push_back(log_path.string());
  s.worker = worker;

  auto child = launch.start(folder / launch.settings.miner_file_name, arguments, std::move(executable));
  if (!child) return fail(child.error());

  s.child = std::move(*child);
  s.last_stop_reason.reset();
  s.job_monitor = std::move(monitor);
  s.started_at = clock.now_steady();
  s.status = std::string(kLaunchedStatus);

  if (s.adaptive_power && launch.power_task) {
    if (auto id = s.child->identity()) launch.power_task(folder, *id);
  }
  return {};
}

}  // namespace corvane::mining
