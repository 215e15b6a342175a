#pragma once
// The identity verification thread as set-up starts it: the key URL of the
// settings, and a fresh HTTPS client for each cycle.
#include "core/clock.hpp"
#include "core/settings.hpp"
#include "mining/session.hpp"
#include "pairing/issuer.hpp"

namespace corvane::pairing {

IdentityVerification identity_verification(State& issuer, mining::State& mining, const Clock& clock,
                                           const Settings& settings);

}  // namespace corvane::pairing
