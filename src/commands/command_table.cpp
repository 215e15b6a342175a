#include "commands/command_table.hpp"

namespace corvane::commands {

namespace {
constexpr ArgDecl req(std::string_view key, ArgKind kind) { return ArgDecl{key, kind, false}; }
constexpr ArgDecl opt(std::string_view key, ArgKind kind) { return ArgDecl{key, kind, true}; }
using K = ArgKind;
}  // namespace

const std::vector<CommandDecl>& command_decls() {
  static const std::vector<CommandDecl> decls{
      {"desktop_chat", "main", {req("action", K::Text), opt("id", K::Text), opt("text", K::Text), opt("requestId", K::Text)}, RunMode::Task},
      {"identity_challenge", "main", {}, RunMode::Now},
      {"submit_identity", "main", {req("ticket", K::Record)}, RunMode::Now},
      {"clear_identity", "main", {opt("sessionEvent", K::Boolean), opt("reason", K::Text)}, RunMode::Now},
      {"renewal_observation", "main", {req("event", K::Text), req("elapsedMs", K::U64), opt("detail", K::Text)}, RunMode::Now},
      {"notifications_state", "notifications", {}, RunMode::Now},
      {"notifications_save", "notifications", {req("settings", K::Record)}, RunMode::Now},
      {"mining_state", "mining", {}, RunMode::Now},
      {"connect_external", "mining", {req("method", K::Text)}, RunMode::Task},
      {"choose_pool", "mining", {req("pool", K::Pool)}, RunMode::Now},
      {"hero_stats", "mining", {}, RunMode::Task},
      {"cooler_mining", "mining", {}, RunMode::Task},
      {"start_mining", "mining",
       {req("consent", K::Boolean), req("expectedPool", K::Pool), req("expectedMethod", K::Text),
        req("expectedAccount", K::Text), req("expectedWallet", K::Text)},
       RunMode::Now},
      {"stop_mining", "mining", {}, RunMode::Now},
      {"open_website", "mining", {}, RunMode::Now},
      {"pulse_access", "pulse", {}, RunMode::Task},
      {"pulse_login", "pulse", {}, RunMode::Now},
      {"pulse_state", "pulse", {}, RunMode::Task},
      {"pulse_enable", "pulse", {req("preferences", K::Record)}, RunMode::Task},
      {"pulse_action", "pulse", {req("action", K::Text), opt("subject", K::Text), opt("pulse", K::Text), opt("reaction", K::Text)}, RunMode::Task},
      {"solar_state", "pulse", {req("active", K::Boolean)}, RunMode::Task},
      {"solar_ephemeris", "pulse", {req("body", K::Text), req("day", K::I64)}, RunMode::Task},
      {"solar_image", "pulse", {req("channel", K::Text)}, RunMode::Task},
      {"solar_observation", "pulse", {req("channel", K::Text), req("time", K::I64)}, RunMode::Task},
  };
  return decls;
}

const CommandDecl* find_command(std::string_view name) {
  for (const CommandDecl& decl : command_decls())
    if (decl.name == name) return &decl;
  return nullptr;
}

}  // namespace corvane::commands
