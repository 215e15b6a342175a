#pragma once
// GPU mining: miner archive, pools, statistics, watchdog, payout identity.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

struct MiningSettings {
  // The miner executable inside the mining folder.
  std::string miner_file_name = "rigel";
  // SHA-256 of the Rigel 1.23.2 miner executable, 64 lower-case hex digits.
  // Placeholder until the release digest is pinned; every check fails against it.
  std::string miner_digest = "0000000000000000000000000000000000000000000000000000000000000000";

  // Stratum host names; schemes and ports are fixed by the pool.
  std::string herominers_host = "quai.herominers.com";
  std::string stratumx_host = "quai.stratumx.net";

  std::chrono::milliseconds watchdog_period{100};

  // Service verification key: fetched at once and then every period.
  std::string identity_key_path = "/api/desktop/key";
  std::chrono::milliseconds identity_key_timeout{1600};
  std::chrono::seconds identity_key_period{15};
  // The key reply is tiny; anything larger counts as a failed fetch.
  std::size_t identity_key_reply_cap = 64 * 1024;

  // Ticket request of the website's renewal script, relative to the service origin.
  std::string identity_ticket_path = "/api/desktop/mining-identity";
  std::chrono::milliseconds identity_ticket_timeout{12000};
  // Name of the shell's bridge function on the page window: invoke(command, args).
  std::string bridge_function = "cvInvoke";
};

}  // namespace corvane
