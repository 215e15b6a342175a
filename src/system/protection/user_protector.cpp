/*
 * Builds the protector without looking for a key: the lookup is wrapped in a function handed to
 * KeyedProtector, and the configuration folder, key file and Secret Service come into play when
 * that function is called.
 */
#include "system/protection/user_protector.hpp"

#include <glib.h>

#include <filesystem>

#include "system/protection/keyed_protector.hpp"
#include "system/protection/libsecret_key_store.hpp"
#include "system/protection/user_key.hpp"

namespace corvane::protection {

std::shared_ptr<DataProtector> make_user_protector(const std::string& identifier, const std::string& name,
                                                   std::chrono::milliseconds secret_service_bound,
                                                   std::function<bool()> protected_files_exist) {
  auto secrets = std::make_shared<LibsecretKeyStore>(identifier + "." + name, "Corvane Desktop: " + name + " key",
                                                     secret_service_bound);
  // Everything is captured by value, so the function outlives this call's arguments. Its copy of
  // the shared pointer keeps the store alive while UserKeySource holds the bare one.
  return std::make_shared<KeyedProtector>([=]() -> Result<ProtectionKey> {
    const char* config = g_get_user_config_dir();
    if (!config || !*config) return fail("no configuration folder");
    UserKeySource source{std::filesystem::path(config) / identifier / (name + ".key"), secrets.get(),
                         protected_files_exist};
    return fetch_user_key(source);
  });
}

}  // namespace corvane::protection
