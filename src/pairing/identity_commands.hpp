#pragma once
// The identity commands of the web view "main": the challenge, the signed
// ticket, and clearing the identity when the website reports trouble.
#include <functional>
#include <optional>
#include <string>

#include "core/clock.hpp"
#include "core/result.hpp"
#include "mining/caller_check.hpp"
#include "mining/session.hpp"
#include "identity/identity.hpp"
#include "pairing/issuer.hpp"

namespace corvane::pairing {

using identity::Identity;
using identity::Ticket;

struct IdentityContext {
  State& issuer;
  mining::State& mining;
  const Clock& clock;
  // "https://" and the service host, no port, no trailing "/".
  std::string service_origin;
  // Ends the Pulse session (for a session event of the website).
  std::function<void()> clear_pulse_session;
};

// The origin identities must name, from the service base URL; empty when it has no host.
std::string service_origin_of(const std::string& base_url);

bool binding_differs(const std::optional<Identity>& stored, const Identity& fresh);
bool identity_fields_differ(const std::optional<mining::MiningBinding>& binding, const Identity& fresh);

// The reset sentence for a reason that the website reports.
std::string clear_identity_sentence(const std::optional<std::string>& reason);

// Replies with the fresh challenge (64 lower-case hex digits).
Result<std::string> identity_challenge(IdentityContext& ctx, const mining::CallerCheck& caller);

Status submit_identity(IdentityContext& ctx, const mining::CallerCheck& caller, const Ticket& ticket);

Status clear_identity(IdentityContext& ctx, const mining::CallerCheck& caller, std::optional<bool> session_event,
                      const std::optional<std::string>& reason);

}  // namespace corvane::pairing
