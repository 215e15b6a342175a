#pragma once
// Starting the identity verification thread for set-up.
#include <memory>
#include <thread>

#include "core/clock.hpp"
#include "core/settings.hpp"
#include "mining/session.hpp"
#include "pairing/issuer.hpp"

namespace corvane::pairing {

// Fetches the key at once and then every 15 s for as long as the thread
// runs; the thread holds its own shares of the states.
std::jthread start_identity_verify_thread(std::shared_ptr<Issuer> issuer, std::shared_ptr<mining::State> mining,
                                          std::shared_ptr<Clock> clock, const Settings& settings);

}  // namespace corvane::pairing
