#include "pairing/renewal_script.hpp"

#include <string_view>

#include "core/strict_json.hpp"

namespace corvane::pairing {

extern const std::string_view kIdentityRenewalSource;

std::string identity_renewal_script(const std::string& service_origin, const MiningSettings& settings) {
  json config = {{"serviceOrigin", service_origin},
                 {"invoke", settings.bridge_function},
                 {"ticketPath", settings.identity_ticket_path},
                 {"timeoutMs", settings.identity_ticket_timeout.count()}};
  // ensure_ascii writes U+2028 and U+2029 as escapes.
  std::string encoded = config.dump(-1, ' ', true);
  std::string safe;
  safe.reserve(encoded.size());
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] == '<' && i + 1 < encoded.size() && encoded[i + 1] == '/') {
      safe += "<\\/";
      ++i;
    } else {
      safe += encoded[i];
    }
  }
  std::string script(kIdentityRenewalSource);
  script += "(";
  script += safe;
  script += ");\n";
  return script;
}

}  // namespace corvane::pairing
