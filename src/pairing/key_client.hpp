#pragma once
// The HTTPS client of the key thread on libcurl: https only, no redirect, one
// time limit for the whole exchange and a cap on the reply body.
#include <memory>

#include "core/settings.hpp"
#include "pairing/issuer.hpp"

namespace corvane::pairing {

// Null when no client can be built ("Connection unavailable").
std::unique_ptr<KeyFetcher> make_key_fetcher(const HttpSettings& http, const MiningSettings& mining);

}  // namespace corvane::pairing
