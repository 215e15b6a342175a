#include "pairing/identity_commands.hpp"

#include <algorithm>
#include <array>
#include <memory>

#include "commands/guards.hpp"
#include "core/random_token.hpp"
#include "mining/payout_address.hpp"
#include "identity/signature_check.hpp"

namespace corvane::pairing {

using identity::decode_ticket_text;
using identity::decode_verify_key;
using identity::KeyProblem;
using identity::parse_identity;
using identity::verify_signature;

namespace {

constexpr std::string_view kVerificationFailed = "Account verification failed. Mining stopped.";
constexpr std::size_t kMaxPayload = 4096;
constexpr std::size_t kMaxSignature = 128;
constexpr std::uint64_t kMaxLease = 15;
constexpr std::int64_t kIssuedSkew = 3;

bool known_purpose(const std::string& p) { return p == "quai-coinbase-v1" || p == "session-wallet-v2"; }

// The rules of an Identity, in their fixed order, against the noted token and time.
bool identity_rules_hold(const Identity& id, const std::string& token, std::int64_t now, const std::string& origin) {
  if (id.policy != "corvane-mining-v2") return false;
  if (origin.empty() || id.origin != origin) return false;
  if (id.challenge != token) return false;
  if (id.method == "passkey") {
    if (id.generation != 3 || id.account.size() != 36) return false;
  } else if (id.method == "pelagus" || id.method == "zentapay") {
    if (id.generation != 0 || id.account != id.wallet) return false;
  } else {
    return false;
  }
  if (id.chain != 9) return false;
  if (!known_purpose(id.purpose)) return false;
  // Compared in 128 bits: the record's times are unsigned 64-bit, now is signed.
  const __int128 issued = id.issued, expires = id.expires, t = now;
  if (issued > t + kIssuedSkew) return false;
  if (!(expires > issued) || !(expires > t) || expires - issued > static_cast<__int128>(kMaxLease)) return false;
  return mining::is_payout_address(id.wallet);
}

}  // namespace

std::string service_origin_of(const std::string& base_url) {
  auto host = commands::service_host_of(base_url);
  return host.empty() ? std::string() : "https://" + host;
}

bool binding_differs(const std::optional<Identity>& stored, const Identity& fresh) {
  if (!stored) return false;
  if (stored->method != fresh.method || stored->account != fresh.account || stored->wallet != fresh.wallet)
    return true;
  return stored->purpose == "quai-coinbase-v1" && fresh.purpose != "quai-coinbase-v1";
}

bool identity_fields_differ(const std::optional<mining::MiningBinding>& binding, const Identity& fresh) {
  if (!binding) return false;
  return !mining::binding_equals(*binding, fresh);
}

Result<std::string> identity_challenge(IdentityContext& ctx, const mining::CallerCheck& caller) {
  if (auto ok = caller(); !ok) return Error{ok.error()};
  {
    auto key = ctx.issuer.key.lock();
    if (key.poisoned()) return fail("Unavailable");
    if (!*key) return fail("Desktop identity service not configured");
  }
  auto session = ctx.mining.session.lock();
  if (session.poisoned()) return fail("State unavailable");
  session->session_token = random_hex_token();
  session->challenge_issued_at = ctx.clock.now_steady();
  return session->session_token;
}

Status submit_identity(IdentityContext& ctx, const mining::CallerCheck& caller, const Ticket& ticket) {
  if (auto ok = caller(); !ok) return ok;
  std::string key_hex;
  {
    auto key = ctx.issuer.key.lock();
    if (key.poisoned()) return fail("Unavailable");
    if (!*key) return fail("No issuer key");
    key_hex = **key;
  }
  auto session = ctx.mining.session.lock();
  if (session.poisoned()) return fail("State unavailable");
  mining::MiningSession& s = *session;
  mining::poll_mining_session(s, ctx.clock);
  const std::string token = s.session_token;
  const std::int64_t now_unix = ctx.clock.now_unix();

  auto refuse = [&](std::string_view sentence, std::string_view reset_reason) -> Status {
    mining::reset_mining_session(s, ctx.clock, reset_reason);
    return fail(std::string(sentence));
  };

  if (ticket.payload.size() > kMaxPayload || ticket.signature.size() > kMaxSignature)
    return refuse("Invalid identity response", kVerificationFailed);
  auto key = decode_verify_key(key_hex);
  if (!key.key) {
    return refuse(key.problem == KeyProblem::NotHex ? "Desktop identity verification is not configured"
                                                    : "Invalid identity verification key",
                  kVerificationFailed);
  }
  auto signature = decode_ticket_text(ticket.signature);
  if (!signature || signature->size() != 64) return refuse("Invalid signature", kVerificationFailed);
  if (!verify_signature(*key.key, *signature, ticket.payload))
    return refuse("Identity signature rejected", kVerificationFailed);
  auto payload = decode_ticket_text(ticket.payload);
  if (!payload) return refuse("Invalid identity", kVerificationFailed);
  auto identity = parse_identity(*payload);
  if (!identity) return refuse("Invalid identity", kVerificationFailed);
  if (!identity_rules_hold(*identity, token, now_unix, ctx.service_origin))
    return refuse("Identity expired or does not match this desktop session", kVerificationFailed);
  if (identity->method != "passkey") return refuse("Passkey required", "Desktop requires a Passkey wallet.");

  auto challenge_at = s.challenge_issued_at;
  s.challenge_issued_at.reset();
  if (!challenge_at) return fail("Missing fresh wallet challenge");

  const auto now = ctx.clock.now_steady();
  const auto lease = std::chrono::seconds(static_cast<std::int64_t>(identity->expires - identity->issued));
  const __int128 left = static_cast<__int128>(identity->expires) - ctx.clock.now_unix();
  const auto remaining = std::chrono::seconds(left > 0 ? static_cast<std::int64_t>(left) : 0);
  const auto deadline = std::min(*challenge_at + lease, now + remaining);
  if (now >= deadline) return refuse("Verification expired", "Wallet check expired. Retrying.");

  Status stopped;
  if (binding_differs(s.identity, *identity)) {
    stopped = mining::stop_miner(s, ctx.clock, "Account changed. Start again explicitly.");
  } else if (identity_fields_differ(s.binding, *identity)) {
    stopped = mining::stop_miner(s, ctx.clock, "Wallet changed. Start again explicitly.");
  }
  if (!stopped) return stopped;

  s.identity = std::move(*identity);
  s.identity_expires_at = deadline;
  if (!s.child) s.status = "Wallet verified. Check the payout address before starting.";
  s.session_token = random_hex_token();
  return {};
}

namespace {
struct ReasonRow {
  std::array<std::string_view, 4> reasons;
  std::string_view sentence;
};
const std::array<ReasonRow, 7> kClearReasons = {{
    {{"TimeoutError", "Failed to fetch", "signal timed out"},
     "The wallet verification request did not finish. Retrying."},
    {{"SESSION_CHANGED"}, "Session changed. Checking the current wallet."},
    {{"LOGIN_REQUIRED"}, "Open Corvane and sign in with your Passkey, then return to Mining."},
    {{"ACTIVE_V3_REQUIRED", "CONFIRMED_ACTIVATION_REQUIRED", "DEPLOYED_WALLET_REQUIRED",
      "CYPRUS1_QUAI_ADDRESS_REQUIRED"},
     "This account has no verified active v3 wallet. Open Wallet to check its activation."},
    {{"CONNECTED_WALLET_MISMATCH", "Open the authenticated wallet to connect"},
     "Select the wallet you used to sign in, or link it from its browser."},
    {{"DESKTOP_MINING_NOT_ENABLED", "Desktop identity service not configured"},
     "Waiting for the desktop identity service. Check your internet connection."},
    {{"Identity expired or does not match this desktop session"},
     "Verification expired. Check your system clock; the wallet will be checked again."},
}};
}  // namespace

std::string clear_identity_sentence(const std::optional<std::string>& reason) {
  if (reason) {
    for (const auto& row : kClearReasons)
      for (auto r : row.reasons)
        if (!r.empty() && r == *reason) return std::string(row.sentence);
  }
  return "Wallet verification failed. Open Corvane, check your login and return to Mining to retry.";
}

Status clear_identity(IdentityContext& ctx, const mining::CallerCheck& caller, std::optional<bool> session_event,
                      const std::optional<std::string>& reason) {
  if (auto ok = caller(); !ok) return ok;
  const bool session = session_event.value_or(false);
  if (session && ctx.clear_pulse_session) ctx.clear_pulse_session();
  auto s = ctx.mining.session.lock();
  if (s.poisoned()) return fail("State unavailable");
  if (reason && *reason == "MINING_SERVER_FAILURE" && !session) {
    mining::pause_mining(*s, ctx.clock, "Server could not verify the wallet (HTTP 5xx). Waiting for verification.");
  } else {
    mining::reset_mining_session(*s, ctx.clock, clear_identity_sentence(reason));
  }
  return {};
}

}  // namespace corvane::pairing
