#pragma once
// Installs the bodies of the payout-identity commands into the dispatcher:
// identity_challenge, submit_identity, clear_identity, renewal_observation
// (web view "main") and connect_external (web view "mining").
#include <functional>
#include <memory>

#include "commands/dispatcher.hpp"
#include "core/clock.hpp"
#include "pairing/wallet_connection.hpp"

namespace corvane::pairing {

struct PayoutServices {
  std::shared_ptr<Clock> clock;
  // Ends the Pulse session (a session event of the website); may be empty.
  std::function<void()> clear_pulse_session;
  // Evaluates a script in the web view "main"; may be empty (no such view).
  MainViewScript evaluate_in_main;
};

// The reader of the `ticket` argument: the object or the two-text array form.
commands::RecordReader ticket_reader();

// The bodies reach mining::State and pairing::State through the application.
void install_payout_commands(commands::Dispatcher& dispatcher, PayoutServices services);

}  // namespace corvane::pairing
