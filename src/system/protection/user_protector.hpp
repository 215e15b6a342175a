#pragma once
// The protector of the running user, as the program uses it: the key file
// "$XDG_CONFIG_HOME/<identifier>/<name>.key", else the Secret Service item of
// that name, else a new key file (see user_key.hpp). A Secret Service that
// does not answer within `secret_service_bound` counts as none.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "system/protection/data_protector.hpp"

namespace corvane::protection {

std::shared_ptr<DataProtector> make_user_protector(const std::string& identifier, const std::string& name,
                                                   std::chrono::milliseconds secret_service_bound,
                                                   std::function<bool()> protected_files_exist);

}  // namespace corvane::protection
