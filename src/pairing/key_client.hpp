#pragma once
// The client of the key thread: https only, no redirect, one time limit for
// the whole exchange, and a cap on the reply body.
#include <memory>

#include "core/settings.hpp"
#include "pairing/issuer.hpp"

namespace corvane::pairing {

// Null when no client can be built ("Connection unavailable").
std::unique_ptr<KeyFetcher> desktop_http_client(const HttpSettings& http, const MiningSettings& mining);

// base URL + "/api/desktop" + "/key".
std::string key_url(const ServiceSettings& service, const MiningSettings& mining);

}  // namespace corvane::pairing
