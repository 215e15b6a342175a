#pragma once
// The immutable application context built once before anything else: the
// program's identity, the security policy of its own pages, and the access
// list of the command table (which web view may call which command from which
// pages).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "commands/access.hpp"
#include "core/result.hpp"
#include "core/settings.hpp"

namespace corvane::main {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre;    // without "-"
  std::string build;  // without "+"

  static Result<SemanticVersion> parse(std::string_view text);
  std::string text() const;
  bool operator==(const SemanticVersion&) const = default;
};

struct AppContext {
  std::string product_name;
  SemanticVersion version;
  std::string identifier;
  std::string content_security_policy;
  std::vector<std::string> capability_list;
  std::string frontend_root;  // the folder the embedded pages come from
  // The shell's own local origin: the custom scheme and its host.
  std::string local_scheme;
  std::string local_host;
  std::string service_host;
  std::vector<commands::AccessEntry> access;  // one per command of the table
};

// Builds the context from the built-in values; reads no file. The service
// origin in the policy and the access list's remote pattern comes from the
// settings.
AppContext create_app_context(const Settings& settings);

// The security policy of the local pages, eight directives joined by "; ".
std::string content_security_policy(std::string_view service_origin, std::string_view local_scheme,
                                    std::string_view local_host);

}  // namespace corvane::main
