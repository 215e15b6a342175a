/*
 * Runs one round of statistics: the local miner's own figures, the job count from its log, the GPU
 * text and, on some rounds, the pool's figures. cycle() copies what it needs out of the mining
 * session under a short lock, does its requests on those copies, and then stores the results under
 * the telemetry lock. A step that yields nothing overwrites the earlier telemetry figure with an
 * empty one, so stale values do not linger. Only the job count goes back into the mining session.
 */
#include "mining/miner_stats_thread.hpp"

#include <filesystem>

#include "mining/commands.hpp"
#include "mining/job_monitor.hpp"
#include "system/process/run_captured.hpp"
#include "system/process/utf8.hpp"

namespace corvane::mining {

namespace {

struct Miner {
  std::string wallet;
  std::string worker;
  Pool pool = Pool::HeroMiners;
};

// The verified wallet and worker while a miner runs.
std::optional<Miner> running_miner(State& mining) {
  // The lock lasts only for the copy, so callers work on their own strings while the session may
  // change. A poisoned lock counts as no miner running.
  auto s = mining.session.lock();
  if (s.poisoned() || !s->identity || !miner_running(*s)) return std::nullopt;
  return Miner{s->identity->wallet, s->worker, s->pool};
}

// A failed request, a status that is not a success and a body that does not parse all give the
// same empty answer.
std::optional<json> fetch_json(const net::HttpClient& client, const std::string& url, std::size_t cap) {
  auto reply = client.get(url, cap);
  if (!reply || !reply->is_success()) return std::nullopt;
  auto body = parse_strict_json(reply->body);
  if (!body) return std::nullopt;
  return std::move(*body);
}

}  // namespace

std::optional<std::string> query_gpu_text(process::Launcher& launcher, const MiningSettings& settings,
                                          const ProcessSettings& process) {
  // Without the NVIDIA driver there is no program to start: the answer is
  // known without forking the whole program every cycle.
  std::error_code ec;
  // The error_code overload does not throw, so a path that cannot be examined also counts as no
  // driver.
  if (!std::filesystem::is_regular_file(settings.nvidia_smi, ec)) return std::nullopt;
  process::CaptureLimits limits{settings.nvidia_smi_timeout, settings.nvidia_smi_output_cap};
  auto run = process::run_captured(
      launcher, settings.nvidia_smi,
      {"--query-gpu=name,temperature.gpu,utilization.gpu,power.draw,power.limit", "--format=csv,noheader"},
      process.child_environment, limits);
  // Output over the cap is dropped whole, because a cut list could end in the middle of a GPU's
  // line.
  if (!run || run->exit_code != 0 || run->out_over_cap || run->err_over_cap || !process::is_valid_utf8(run->out))
    return std::nullopt;
  return gpu_text(run->out);
}

void MinerStats::cycle() {
  const MiningSettings& ms = settings.mining;

  // The miner's own statistics.
  auto miner = running_miner(*mining);
  std::optional<json> sample;
  if (miner) {
    try {
      net::HttpClientOptions options;
      options.total_timeout = ms.miner_stat_timeout;
      net::HttpClient client(settings.http, options);
      sample = fetch_miner_sample(client, ms.miner_stat_url, stat_expectation(miner->pool, ms, miner->wallet, miner->worker),
                                  clock->now_unix());
    } catch (...) {
      sample.reset();  // no client: no sample this cycle
    }
  }

  // The job feed.
  std::shared_ptr<JobMonitor> monitor;
  bool have_monitor = false;
  {
    // The copied shared pointer keeps the monitor alive after the lock is released, even if the
    // run ends and the session drops its own.
    auto s = mining->session.lock();
    if (!s.poisoned() && s->job_monitor) monitor = s->job_monitor, have_monitor = true;
  }
  if (have_monitor) {
    std::optional<std::uint64_t> jobs;
    {
      auto log = monitor->log.lock();
      if (!log.poisoned()) jobs = read_job_feed(*log);
    }
    auto s = mining->session.lock();
    // The run may have ended or been replaced during the read, so the count is stored only if the
    // session still holds the same monitor. An empty result also clears the earlier count.
    if (!s.poisoned() && s->job_monitor.get() == monitor.get()) s->job_notifications = jobs;
  }
  monitor.reset();

  auto gpu = query_gpu_text(*launcher, ms, settings.process);

  telemetry->telemetry.with([&](telemetry::Telemetry& t) {
    t.gpu = std::move(gpu);
    // The sample is filed under the wallet and worker it was requested for, not under whatever the
    // session holds by now.
    if (sample && miner) t.local_stats = telemetry::WorkerSample{miner->wallet, miner->worker, std::move(*sample)};
    else t.local_stats.reset();
  });

  // The counter starts at 0, so the first cycle asks the pool. With pool_request_every at 6,
  // cycles 0, 6 and 12 do.
  if (counter == 0) {
    std::optional<double> hashrate;
    std::optional<telemetry::WorkerSample> worker_stats;
    // Read afresh, because the requests above take time and the miner may have stopped or changed
    // meanwhile.
    auto pool_miner = running_miner(*mining);
    std::optional<Pool> pool;
    {
      auto s = mining->session.lock();
      if (!s.poisoned()) pool = s->pool;
    }
    if (pool == Pool::StratumX) {
      if (pool_miner) {
        if (auto client = mining_http_client(settings.http, ms)) {
          auto list = fetch_json(*client, ms.stratumx_api + "/api/pool/workers", kPoolWorkersCap);
          if (list && list->is_array()) {
            auto first = find_pool_worker(*list, pool_miner->wallet, pool_miner->worker);
            // Two entries for the same worker are ambiguous: with matches at 2 and 5, the second
            // search starts at 3, finds 5, and no sample is stored.
            if (first && !find_pool_worker(*list, pool_miner->wallet, pool_miner->worker, *first + 1))
              worker_stats = telemetry::WorkerSample{pool_miner->wallet, pool_miner->worker,
                                                     pool_worker_sample((*list)[*first], clock->now_unix())};
          }
        }
      }
      // The pool's total does not depend on a running miner, so it is requested even without one.
      if (auto client = mining_http_client(settings.http, ms)) {
        auto stats = fetch_json(*client, ms.stratumx_api + "/api/pool/stats", kPoolStatsCap);
        if (stats && stats->is_object()) hashrate = pool_hashrate(*stats);
      }
    }
    // With another pool chosen both values are still empty here, which clears the StratumX figures
    // after a switch.
    telemetry->telemetry.with([&](telemetry::Telemetry& t) {
      t.pool_hashrate = hashrate;
      t.worker_stats = std::move(worker_stats);
    });
  }
  // The lower bound of 1 prevents a remainder by zero; a setting of 0 or less means the pool is
  // asked every cycle.
  counter = (counter + 1) % std::max(1, ms.pool_request_every);
}

}  // namespace corvane::mining
