#include "pairing/threads.hpp"

#include "pairing/key_client.hpp"

namespace corvane::pairing {

std::jthread start_identity_verify_thread(std::shared_ptr<Issuer> issuer, std::shared_ptr<mining::State> mining,
                                          std::shared_ptr<Clock> clock, const Settings& settings) {
  return std::jthread([issuer, mining, clock, http = settings.http, m = settings.mining,
                       url = key_url(settings.service, settings.mining)](std::stop_token stop) {
    identity_verify_loop(
        *issuer, *mining, *clock, [&] { return desktop_http_client(http, m); }, url, m.identity_key_period, stop);
  });
}

}  // namespace corvane::pairing
