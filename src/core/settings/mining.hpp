#pragma once
// GPU mining: miner archive, pools, statistics, watchdog, payout identity.
#include <chrono>
#include <cstddef>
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

  // The release archive of Rigel 1.23.2: fetched from the release host, with
  // redirects only to the three release hosts over https.
  std::string release_host = "github.com";
  std::string release_asset_host = "release-assets.githubusercontent.com";
  std::string release_storage_host = "objects.githubusercontent.com";
  std::string release_path = "/rigelminer/rigel/releases/download/1.23.2/rigel-1.23.2-win.zip";
  std::uint64_t archive_size = 55'741'236;
  // SHA-256 of the archive. Placeholder until the release digest is pinned:
  // while it is the placeholder a preparation fails at once and sends nothing.
  std::string archive_digest = "0000000000000000000000000000000000000000000000000000000000000000";
  std::string miner_entry_name = "rigel-1.23.2-win/rigel.exe";
  std::uint64_t miner_entry_size = 117'359'616;
  // Most archive bytes read; one over the exact size, so a longer body fails the size check.
  std::uint64_t archive_read_cap = 60'000'001;
  std::chrono::seconds download_timeout{180};
  int max_redirects = 4;
  std::chrono::seconds supervisor_period{1};
  std::chrono::seconds prepare_retry{60};
  std::chrono::seconds relaunch_retry{30};
  // The shared client of the mining code: per-request time limit, no redirects.
  std::chrono::seconds http_timeout{15};
  // The miner's statistics API, read by the statistics thread. Both name the
  // same loopback port; use_miner_api_port moves them together.
  std::string miner_api_bind = "127.0.0.1:48637";
  std::string miner_stat_url = "http://127.0.0.1:48637/stat";
  std::chrono::milliseconds miner_stat_timeout{2000};
  // The statistics thread: one cycle every period, the pool asked every sixth.
  std::chrono::seconds miner_stats_period{5};
  int pool_request_every = 6;
  // The HeroMiners statistics API ("/api/stats", "/api/stats_address?address=" below it).
  std::string herominers_api = "https://quai.herominers.com";
  // The StratumX pool API ("/api/pool/workers", "/api/pool/stats" below it).
  std::string stratumx_api = "https://quai.stratumx.net";
  // NVIDIA's GPU query, at a fixed path (never looked up), bounded so that a
  // hung driver cannot freeze the statistics; each stream capped.
  std::string nvidia_smi = "/usr/bin/nvidia-smi";
  std::chrono::milliseconds nvidia_smi_timeout{10'000};
  std::size_t nvidia_smi_output_cap = 1 << 20;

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

// Points the miner's statistics API and its reader at another loopback port
// (tests, so that runs side by side do not share one).
inline void use_miner_api_port(MiningSettings& m, std::uint16_t port) {
  m.miner_api_bind = "127.0.0.1:" + std::to_string(port);
  m.miner_stat_url = "http://" + m.miner_api_bind + "/stat";
}

}  // namespace corvane
