#include "pairing/key_thread.hpp"

#include "pairing/key_client.hpp"

namespace corvane::pairing {

IdentityVerification identity_verification(State& issuer, mining::State& mining, const Clock& clock,
                                           const Settings& settings) {
  return IdentityVerification{issuer, mining, clock,
                              [http = settings.http, m = settings.mining] { return desktop_http_client(http, m); },
                              key_url(settings.service, settings.mining)};
}

}  // namespace corvane::pairing
