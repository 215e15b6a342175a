/*
 * Holds the fixed table of page commands and the lookup by name. Each row joins a command to its
 * grant, its argument declarations and its run mode; access checks and argument reading work from
 * these rows, so adding or changing a command's permissions or arguments starts here.
 */
#include "commands/command_table.hpp"

namespace corvane::commands {

namespace {
// A req argument fails the call when its key is missing, while an opt one is left out of the read
// values when missing or null.
constexpr ArgDecl req(std::string_view key, ArgKind kind) { return ArgDecl{key, kind, false}; }
constexpr ArgDecl opt(std::string_view key, ArgKind kind) { return ArgDecl{key, kind, true}; }
using K = ArgKind;
}  // namespace

const std::vector<CommandDecl>& command_decls() {
  // Built once on first use and never changed, so references and the pointers from find_command
  // stay valid until exit. Argument order within a row is visible to the page, because reading
  // stops at the first failure: start_mining sent with no arguments complains about consent, not
  // expectedPool.
  static const std::vector<CommandDecl> decls{
      {"desktop_chat", kSiteIdentity, {req("action", K::Text), opt("id", K::Text), opt("text", K::Text), opt("requestId", K::Text)}, RunMode::Task},
      {"identity_challenge", kSiteIdentity, {}, RunMode::Now},
      {"submit_identity", kSiteIdentity, {req("ticket", K::Record)}, RunMode::Now},
      {"clear_identity", kSiteIdentity, {opt("sessionEvent", K::Boolean), opt("reason", K::Text)}, RunMode::Now},
      {"renewal_observation", kSiteIdentity, {req("event", K::Text), req("elapsedMs", K::U64), opt("detail", K::Text)}, RunMode::Now},
      {"notifications_state", kNotificationsPanel, {}, RunMode::Now},
      {"notifications_save", kNotificationsPanel, {req("settings", K::Record)}, RunMode::Now},
      {"mining_state", kMiningPanel, {}, RunMode::Now},
      {"connect_external", kMiningPanel, {req("method", K::Text)}, RunMode::Task},
      {"choose_pool", kMiningPanel, {req("pool", K::Pool)}, RunMode::Now},
      {"hero_stats", kMiningPanel, {}, RunMode::Task},
      {"cooler_mining", kMiningPanel, {}, RunMode::Task},
      {"start_mining", kMiningPanel,
       {req("consent", K::Boolean), req("expectedPool", K::Pool), req("expectedMethod", K::Text),
        req("expectedAccount", K::Text), req("expectedWallet", K::Text)},
       RunMode::Now},
      {"stop_mining", kMiningPanel, {}, RunMode::Now},
      {"open_website", kMiningPanel, {}, RunMode::Now},
      {"pulse_access", kPulsePanel, {}, RunMode::Task},
      {"pulse_login", kPulsePanel, {}, RunMode::Now},
      {"pulse_state", kPulsePanel, {}, RunMode::Task},
      {"pulse_enable", kPulsePanel, {req("preferences", K::Record)}, RunMode::Task},
      {"pulse_action", kPulsePanel, {req("action", K::Text), opt("subject", K::Text), opt("pulse", K::Text), opt("reaction", K::Text)}, RunMode::Task},
      {"solar_state", kPulsePanel, {req("active", K::Boolean)}, RunMode::Task},
      {"solar_ephemeris", kPulsePanel, {req("body", K::Text), req("day", K::I64)}, RunMode::Task},
      {"solar_image", kPulsePanel, {req("channel", K::Text)}, RunMode::Task},
      {"solar_observation", kPulsePanel, {req("channel", K::Text), req("time", K::I64)}, RunMode::Task},
  };
  return decls;
}

const CommandDecl* find_command(std::string_view name) {
  // A linear scan returning the first match, so a second row with the same name would never be
  // reached and its grant would have no effect here.
  for (const CommandDecl& decl : command_decls())
    if (decl.name == name) return &decl;
  return nullptr;
}

}  // namespace corvane::commands
