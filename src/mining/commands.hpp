#pragma once
// The four commands of the mining page, run by the dispatcher on the
// window's thread: mining_state, start_mining, stop_mining and choose_pool.
// Each checks its caller first (the web view "mining" on the local origin).
// Nothing here waits on the window's thread for another copy of the program
// (the events log's lines go in later while one holds its lock), and
// start_mining reads the miner file on a blocking worker.
#include <functional>
#include <memory>
#include <string>

#include "core/clock.hpp"
#include "core/result.hpp"
#include "core/strict_json.hpp"
#include "mining/blocking.hpp"
#include "mining/caller_check.hpp"
#include "mining/launch.hpp"
#include "mining/session.hpp"
#include "net/http_client.hpp"
#include "telemetry/telemetry.hpp"

namespace corvane::mining {

// MiningStatus: the 20 keys the page reads. Errors: the caller check's,
// "State unavailable", "Telemetry unavailable".
Result<json> mining_state(State& mining, telemetry::State& telemetry, const Clock& clock,
                          const MiningSettings& settings, const CallerCheck& check);

struct StartRequest {
  bool consent = false;
  Pool expected_pool = Pool::HeroMiners;
  std::string expected_method;
  std::string expected_account;
  std::string expected_wallet;
};

// The session's status after the launch, or the first refusal's sentence.
// The miner file is hashed before the mining lock is taken.
Result<std::string> start_mining(State& mining, const Clock& clock, const MinerLaunch& launch,
                                 const CallerCheck& check, const StartRequest& request);

// start_mining as the window's thread runs it: the caller check and the
// consent there, once, then the rest (the whole miner file read and hashed,
// the mining lock, the launch) as one work on the blocking runner.
// `answer` is called exactly once: on the calling thread for a refused
// caller or consent, else on the blocking worker that ran the work; a work
// the runner refuses or drops answers "Command failed" as it goes. It must
// not block (it hands the answer on to the window). A second answer is a
// fault that debug builds stop at.
void start_mining_off_thread(std::shared_ptr<State> mining, std::shared_ptr<const Clock> clock,
                             std::shared_ptr<const MinerLaunch> launch, const CallerCheck& check,
                             const StartRequest& request, const BlockingRunner& run_blocking,
                             std::function<void(Result<std::string>)> answer);

// "Mining stopped.", or the stop's error.
Result<std::string> stop_mining(State& mining, const Clock& clock, const CallerCheck& check);

Status choose_pool(State& mining, const CallerCheck& check, Pool pool);

// The blocking client of the mining code: 15 s per request, never following a
// redirect by itself. "Network unavailable" when it cannot be built.
Result<net::HttpClient> mining_http_client(const HttpSettings& http, const MiningSettings& settings);

}  // namespace corvane::mining
