#pragma once
// The mining session: what the miner is doing and for whom, behind the mining
// lock, and the fixed operations that change it. Every operation runs on a
// session whose lock the caller holds; none takes a lock of its own.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/clock.hpp"
#include "core/guarded.hpp"
#include "core/result.hpp"
#include "mining/miner_child.hpp"
#include "mining/pool.hpp"
#include "identity/identity.hpp"

namespace corvane::mining {

using identity::Identity;

// Reader state of the running miner's log file (defined with the miner launch).
struct JobMonitor;

// What the user approved when pressing start.
struct MiningBinding {
  std::string method;
  std::string account;
  std::string wallet;
  std::string purpose;
};

bool binding_equals(const MiningBinding& binding, const Identity& identity);

inline constexpr std::string_view kInitialStatus = "Sign in to your Corvane Passkey account.";
inline constexpr std::string_view kExpiredReason = "Wallet authorization expired. Waiting for fresh verification.";

struct MiningSession {
  std::string session_token;
  std::optional<SteadyTime> challenge_issued_at;
  std::optional<Identity> identity;
  std::optional<SteadyTime> identity_expires_at;
  Pool pool = Pool::HeroMiners;
  std::string worker;
  std::string status{kInitialStatus};
  std::unique_ptr<MinerChild> child;
  std::optional<SteadyTime> started_at;
  std::shared_ptr<JobMonitor> job_monitor;
  std::optional<std::uint64_t> job_notifications;
  bool adaptive_power = false;
  std::optional<MiningBinding> binding;
  std::optional<std::string> last_stop_reason;
  std::optional<std::filesystem::path> events_folder;
  bool prepared = false;
  bool preparing = false;
  SteadyTime next_prepare_at{};
  SteadyTime resume_after{};
  // Reason of a stop whose end is not seen yet (a user's stop, a pause or a
  // reset): while it is set the child is only kept for that end, which the
  // polls look for without waiting, and the watchdog stops it again so that no
  // miner runs on without authorisation.
  std::optional<std::string> pending_stop_reason;
  // That stop failed or ran out of time at least once: the miner counts as
  // running again until it ends, and its end is logged as confirmed after a retry.
  bool stop_failed = false;
};

// "cv" and the first 12 digits of a fresh random token.
std::string fresh_worker_name();

// The session as set-up builds it.
MiningSession new_mining_session(SteadyTime setup_time);

// The managed mining state: the mining folder and the mining lock.
struct State {
  State(std::filesystem::path mining_folder, MiningSession initial)
      : folder(std::move(mining_folder)), session(std::move(initial)) {}
  std::filesystem::path folder;
  Guarded<MiningSession> session;
};

// The managed state as set-up builds it: the session's re-arm and preparation
// instants at the set-up instant, and its events folder the mining folder.
std::shared_ptr<State> make_mining_state(const std::filesystem::path& mining_folder, const Clock& clock);

bool can_resume_mining(const MiningSession& s, const Clock& clock);
// A recorded child, unless its stop went out and has not failed.
bool miner_running(const MiningSession& s);
Status stop_miner(MiningSession& s, const Clock& clock, std::string_view reason);
void pause_mining(MiningSession& s, const Clock& clock, std::string_view reason);
void reset_mining_session(MiningSession& s, const Clock& clock, std::string_view reason);
// Never waits: a pending stop is only looked at, and then its end is not taken
// for the miner's own exit.
void poll_mining_session(MiningSession& s, const Clock& clock);

// While a child is recorded with a pending stop (or with no verified identity
// or no binding), stops it again and looks for its end without waiting; the
// status names a failure until the end is seen.
void retry_pending_stop(MiningSession& s, const Clock& clock);

// The text of a miner's exit: "Rigel exited (exit code Some(1)). Waiting to resume."
std::string exit_reason(std::optional<int> code);

}  // namespace corvane::mining
