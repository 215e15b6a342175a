#include "mining/commands.hpp"

#include <cmath>

#include "commands/call.hpp"
#include "mining/answer_once.hpp"
#include "mining/events_log.hpp"
#include "mining/job_monitor.hpp"
#include "mining/verified_binary.hpp"

namespace corvane::mining {

namespace {

constexpr const char* kStateUnavailable = "State unavailable";

json or_null(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

bool sample_for(const telemetry::WorkerSample& sample, const MiningSession& s) {
  return s.identity && sample.wallet == s.identity->wallet && sample.worker == s.worker;
}

json local_stats(const MiningSession& s, const telemetry::Telemetry& t) {
  if (!miner_running(s) || !t.local_stats || !sample_for(*t.local_stats, s)) return nullptr;
  return t.local_stats->sample;
}

// The pool's figures count only when taken during this launch.
json worker_stats(const MiningSession& s, const telemetry::Telemetry& t, const Clock& clock) {
  if (!t.worker_stats || s.pool != Pool::StratumX || !miner_running(s) || !sample_for(*t.worker_stats, s) || !s.started_at) {
    return nullptr;
  }
  const json& sample = t.worker_stats->sample;
  auto at_it = sample.is_object() ? sample.find("at") : sample.end();
  if (at_it == sample.end() || !at_it->is_number_integer()) return nullptr;
  std::int64_t at = 0;
  if (at_it->is_number_unsigned()) {
    if (at_it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return nullptr;
    at = static_cast<std::int64_t>(at_it->get<std::uint64_t>());
  } else {
    at = at_it->get<std::int64_t>();
    if (at < 0) return nullptr;
  }
  const std::int64_t now = clock.now_unix();
  const std::int64_t age = at > now ? 0 : now - at;
  const auto running_for =
      std::chrono::duration_cast<std::chrono::seconds>(clock.now_steady() - *s.started_at).count();
  if (!(age < running_for)) return nullptr;
  return sample;
}

bool cooling(const MiningSession& s) {
  if (!s.job_monitor) return false;
  auto log = s.job_monitor->log.lock();
  return !log.poisoned() && !log->overheated.empty();
}

json status_of(const MiningSession& s, const telemetry::Telemetry& t, const Clock& clock,
               const MiningSettings& settings) {
  const bool running = miner_running(s);
  json out = json::object();
  out["localTest"] = false;
  out["testReady"] = t.gpu && !t.gpu->empty() && !s.preparing && !running;
  out["localStats"] = local_stats(s, t);
  out["jobNotifications"] = s.job_notifications ? json(*s.job_notifications) : json(nullptr);
  out["cooling"] = cooling(s);
  out["workerStats"] = worker_stats(s, t, clock);
  out["gpu"] = or_null(t.gpu);
  out["poolHashrate"] = t.pool_hashrate && std::isfinite(*t.pool_hashrate) ? json(*t.pool_hashrate) : json(nullptr);
  out["running"] = running;
  out["prepared"] = s.prepared;
  out["resuming"] = s.binding.has_value() && !running;
  out["ready"] = s.prepared && s.identity.has_value() && !s.preparing && !running;
  out["preparing"] = s.preparing;
  out["wallet"] = s.identity ? json(s.identity->wallet) : json(nullptr);
  out["account"] = s.identity ? json(s.identity->account) : json(nullptr);
  out["method"] = s.identity ? json(s.identity->method) : json(nullptr);
  out["uptime"] =
      s.started_at
          ? json(std::chrono::duration_cast<std::chrono::seconds>(clock.now_steady() - *s.started_at).count())
          : json(nullptr);
  out["pool"] = std::string(pool_name(s.pool));
  out["server"] = pool_url(s.pool, settings);
  out["message"] = s.last_stop_reason ? *s.last_stop_reason : s.status;
  return out;
}

}  // namespace

Result<json> mining_state(State& mining, telemetry::State& telemetry, const Clock& clock,
                          const MiningSettings& settings, const CallerCheck& check) {
  if (auto allowed = check(); !allowed) return Error{allowed.error()};
  auto session = mining.session.lock();
  if (session.poisoned()) return fail(kStateUnavailable);
  poll_mining_session(*session, clock);
  auto records = telemetry.telemetry.lock();
  if (records.poisoned()) return fail("Telemetry unavailable");
  return status_of(*session, *records, clock, settings);
}

namespace {

// The window's part of a start: the caller, then the consent.
Status check_start_request(const CallerCheck& check, const StartRequest& request) {
  if (auto allowed = check(); !allowed) return allowed;
  if (!request.consent) return fail("Explicit mining consent is required");
  return {};
}

// The rest of a start whose request passed check_start_request.
Result<std::string> start_checked_mining(State& mining, const Clock& clock, const MinerLaunch& launch,
                                         const StartRequest& request) {
  // Hashing 117 MB takes a while: never under the mining lock.
  auto executable = open_verified_miner(mining.folder / launch.settings.miner_file_name, launch.settings.miner_digest);
  auto session = mining.session.lock();
  if (!executable) {
    // A miner file that no longer passes is prepared again by the supervisor.
    if (!session.poisoned()) session->prepared = false;
    return Error{executable.error()};
  }
  if (session.poisoned()) return fail(kStateUnavailable);
  MiningSession& s = *session;
  poll_mining_session(s, clock);
  if (request.expected_pool != s.pool || s.child || s.preparing || !s.prepared) return fail("Miner is not ready");
  if (!s.identity) return fail(std::string(kVerifiedAccountRequired));
  if (request.expected_method != s.identity->method || request.expected_account != s.identity->account ||
      request.expected_wallet != s.identity->wallet) {
    return fail("Account changed. Review the wallet again.");
  }
  const std::string purpose = s.identity->purpose;
  s.adaptive_power = true;
  if (auto launched = launch_miner(s, clock, mining.folder, std::move(*executable), launch); !launched) {
    return Error{launched.error()};
  }
  s.binding = MiningBinding{request.expected_method, request.expected_account, request.expected_wallet, purpose};
  if (s.events_folder) append_desktop_event(*s.events_folder, "Mining started by user.", clock);
  return s.status;
}

}  // namespace

Result<std::string> start_mining(State& mining, const Clock& clock, const MinerLaunch& launch,
                                 const CallerCheck& check, const StartRequest& request) {
  if (auto allowed = check_start_request(check, request); !allowed) return Error{allowed.error()};
  return start_checked_mining(mining, clock, launch, request);
}

void start_mining_off_thread(std::shared_ptr<State> mining, std::shared_ptr<const Clock> clock,
                             std::shared_ptr<const MinerLaunch> launch, const CallerCheck& check,
                             const StartRequest& request, const BlockingRunner& run_blocking,
                             std::function<void(Result<std::string>)> answer) {
  auto once = std::make_shared<AnswerOnce<Result<std::string>>>(std::move(answer),
                                                                fail(std::string(commands::kCommandFailed)));
  // Checked once, here: the caller's page is read on the command's thread.
  if (auto allowed = check_start_request(check, request); !allowed) return (*once)(Error{allowed.error()});
  try {
    run_blocking([mining, clock, launch, request, once] { (*once)(start_checked_mining(*mining, *clock, *launch, request)); });
  } catch (...) {
    // The refused work went with its share of the answer; the last share
    // gives the fallback when this returns.
  }
}

Result<std::string> stop_mining(State& mining, const Clock& clock, const CallerCheck& check) {
  if (auto allowed = check(); !allowed) return Error{allowed.error()};
  auto session = mining.session.lock();
  if (session.poisoned()) return fail(kStateUnavailable);
  if (auto stopped = stop_miner(*session, clock, "Mining stopped."); !stopped) return Error{stopped.error()};
  return std::string("Mining stopped.");
}

Status choose_pool(State& mining, const CallerCheck& check, Pool pool) {
  if (auto allowed = check(); !allowed) return allowed;
  auto session = mining.session.lock();
  if (session.poisoned()) return fail(kStateUnavailable);
  if (session->child || session->binding) return fail("Stop mining before changing pools.");
  session->pool = pool;
  return {};
}

Result<net::HttpClient> mining_http_client(const HttpSettings& http, const MiningSettings& settings) {
  try {
    net::HttpClientOptions options;
    options.total_timeout = std::chrono::duration_cast<std::chrono::milliseconds>(settings.http_timeout);
    return net::HttpClient(http, options);
  } catch (...) {
    return fail("Network unavailable");
  }
}

}  // namespace corvane::mining
