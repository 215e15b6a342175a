#pragma once
// The pieces of the miner statistics thread: the checks of the miner's own
// statistics reply and the miner sample built from it, the job feed over the
// miner's log, the GPU lines of nvidia-smi, and the pool worker look-up.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings/mining.hpp"
#include "core/strict_json.hpp"
#include "mining/job_monitor.hpp"
#include "mining/pool.hpp"
#include "net/http_client.hpp"

namespace corvane::mining {

inline constexpr std::size_t kMinerStatCap = 65'536;
inline constexpr std::size_t kJobFeedReadCap = 65'536;
inline constexpr std::size_t kJobFeedPendingCap = 65'536;
inline constexpr std::uint64_t kJobLogCutSize = 4'194'305;
inline constexpr std::size_t kPoolWorkersCap = 1'048'576;
inline constexpr std::size_t kPoolStatsCap = 512'000;

// What the statistics reply must name: the chosen pool's stratum host and
// port and the user name handed to the miner (wallet "." worker).
struct StatExpectation {
  std::string host;
  std::int64_t port = 0;
  std::string user;
};
StatExpectation stat_expectation(Pool pool, const MiningSettings& settings, std::string_view wallet,
                                 std::string_view worker);

// True only when the reply comes from the expected miner, algorithm, pool and user.
bool stat_reply_accepted(const json& reply, const StatExpectation& expected);

// The miner sample of an accepted reply; its own keys never fail it.
json miner_sample(const json& reply, std::int64_t at);

// GET of the miner's statistics: a 2xx body of at most kMinerStatCap bytes
// that is accepted, turned into the miner sample; nothing otherwise.
std::optional<json> fetch_miner_sample(const net::HttpClient& client, const std::string& url,
                                       const StatExpectation& expected, std::int64_t at);

// The bytes as text, each invalid UTF-8 sequence replaced by U+FFFD.
std::string utf8_with_replacement(std::string_view bytes);

// One cycle of the job feed on a monitor whose lock the caller holds: reads
// what the miner wrote since the last cycle, counts job lines and tracks the
// GPUs paused for heat, and cuts a large log once it has been read to its end.
// The job count when every step succeeded and it is not 0; nothing otherwise.
std::optional<std::uint64_t> read_job_feed(JobLog& log);

// One GPU text per line of exactly five ", "-separated parts, in order.
std::vector<std::string> parse_nvidia_smi_rows(const std::vector<std::string>& lines);
// The GPU text of nvidia-smi's whole output: the rows joined with line feeds.
std::string gpu_text(std::string_view output);

// Index of the first element at or after `from` that is this worker's entry.
std::optional<std::size_t> find_pool_worker(const json& workers, std::string_view wallet,
                                            std::string_view worker, std::size_t from = 0);
// The pool worker sample of a matching element.
json pool_worker_sample(const json& element, std::int64_t at);
// The pool's "kawpow" -> "hashrate" when finite and not negative.
std::optional<double> pool_hashrate(const json& stats);

}  // namespace corvane::mining
