#include "pairing/issuer.hpp"

#include "core/strict_json.hpp"

namespace corvane::pairing {

namespace {
bool is_hex_key(const std::string& text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}
}  // namespace

std::optional<std::string> key_from_reply(const Result<KeyReply>& reply) {
  if (!reply) return std::nullopt;
  // Only a success carries the key: a 3xx body or an odd status is no answer.
  if (reply->status < 200 || reply->status > 299) return std::nullopt;
  auto doc = parse_strict_json(reply->body);
  if (!doc || !doc->is_object()) return std::nullopt;
  auto it = doc->find("verifyKey");
  if (it == doc->end() || !it->is_string()) return std::nullopt;
  auto key = it->get<std::string>();
  if (!is_hex_key(key)) return std::nullopt;
  return key;
}

bool store_verify_key(State& issuer, mining::State& mining, const Clock& clock, const std::string& key) {
  auto stored = issuer.key.lock();
  if (stored.poisoned()) return false;
  if (*stored && **stored == key) return false;
  bool reset = false;
  {
    auto session = mining.session.lock();
    if (!session.poisoned()) {
      mining::reset_mining_session(*session, clock, kKeyChangedReason);
      reset = true;
    }
  }
  *stored = key;
  return reset;
}

void fetch_verify_key(State& issuer, mining::State& mining, const Clock& clock, KeyFetcher* fetcher,
                      const std::string& url) {
  if (!fetcher) return;
  auto key = key_from_reply(fetcher->get(url));
  if (key) store_verify_key(issuer, mining, clock, *key);
}

void IdentityVerification::cycle() {
  auto fetcher = make_fetcher();
  fetch_verify_key(issuer, mining, clock, fetcher.get(), url);
}

}  // namespace corvane::pairing
