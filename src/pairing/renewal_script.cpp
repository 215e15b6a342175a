#include "pairing/renewal_script.hpp"

#include <string_view>

#include "core/script_value.hpp"

namespace corvane::pairing {

extern const std::string_view kIdentityRenewalSource;

std::string identity_renewal_script(const std::string& service_origin, const MiningSettings& settings) {
  json config = {{"serviceOrigin", service_origin},
                 {"invoke", settings.bridge_function},
                 {"ticketPath", settings.identity_ticket_path},
                 {"timeoutMs", settings.identity_ticket_timeout.count()}};
  std::string script(kIdentityRenewalSource);
  script += "(";
  script += script_value(config);
  script += ");\n";
  return script;
}

}  // namespace corvane::pairing
