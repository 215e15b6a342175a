#pragma once
// The service's identity-verification key and the thread that keeps it.
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/clock.hpp"
#include "core/guarded.hpp"
#include "core/result.hpp"
#include "mining/session.hpp"

namespace corvane::pairing {

// The key exactly as the service sent it: 64 hex digits, either case. Absent
// until the first good reply, never cleared afterwards.
struct Issuer {
  Guarded<std::optional<std::string>> key;
};

inline constexpr std::string_view kKeyChangedReason = "Identity service changed. Start again.";

struct KeyReply {
  long status = 0;
  std::string body;
};

// One GET of the key URL: HTTPS only, no redirect, a time limit for the whole
// exchange and a body cap. Any failure (transport, time-out, body over the
// cap) is an error.
class KeyFetcher {
 public:
  virtual ~KeyFetcher() = default;
  virtual Result<KeyReply> get(const std::string& url) = 0;
};

// The key of a reply, when it is an object whose "verifyKey" is 64 hex digits.
std::optional<std::string> key_from_reply(const Result<KeyReply>& reply);

// Stores a fetched key; a first or changed key resets the mining session
// (Issuer lock, then mining lock). Returns whether it reset.
bool store_verify_key(Issuer& issuer, mining::State& mining, const Clock& clock, const std::string& key);

// One cycle without the sleep: fetch, then store a good key.
void key_cycle(Issuer& issuer, mining::State& mining, const Clock& clock, KeyFetcher* fetcher, const std::string& url);

// Fetches at once and then every period until stop is requested. make_fetcher
// is asked for a client each cycle; null means none could be built.
void identity_verify_loop(Issuer& issuer, mining::State& mining, Clock& clock,
                          const std::function<std::unique_ptr<KeyFetcher>()>& make_fetcher, const std::string& url,
                          std::chrono::milliseconds period, std::stop_token stop);

}  // namespace corvane::pairing
