#pragma once
// The service's identity-verification key and the thread that keeps it.
#include <optional>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/clock.hpp"
#include "core/guarded.hpp"
#include "core/result.hpp"
#include "mining/session.hpp"

namespace corvane::pairing {

// The managed state of the payout identity. Its lock comes before the mining
// lock wherever both are taken.
struct State {
  // The Issuer lock over the service's key exactly as it was sent: 64 hex
  // digits, either case. Absent until the first good reply, never cleared
  // afterwards.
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
// (the Issuer lock, then the mining lock). Returns whether it reset.
bool store_verify_key(State& issuer, mining::State& mining, const Clock& clock, const std::string& key);

// One fetch of the key with the given client; a good key is stored. Nothing
// without a client.
void fetch_verify_key(State& issuer, mining::State& mining, const Clock& clock, KeyFetcher* fetcher,
                      const std::string& url);

// The identity verification thread: each cycle asks for a client (null when
// none could be built, which skips the cycle) and fetches the key with it.
struct IdentityVerification {
  State& issuer;
  mining::State& mining;
  const Clock& clock;
  std::function<std::unique_ptr<KeyFetcher>()> make_fetcher;
  std::string url;

  void cycle();
};

}  // namespace corvane::pairing
