#pragma once
// The immutable application context built once before anything else: the
// program's identity, the security policy of its own pages, and which web
// view may call which of the 24 commands from which pages.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "core/settings.hpp"

namespace corvane {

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

enum class OriginCondition {
  Local,   // pages of the program's own local origin
  Remote,  // page URLs matching remote_pattern ("https://<service host>/*")
};

struct PermissionSet {
  std::string name;
  std::vector<std::string> commands;
};

struct CapabilitySet {
  std::string name;
  std::string webview;
  OriginCondition origin;
  std::string remote_pattern;  // only for Remote
  std::string permission;
};

struct AccessEntry {
  std::string command;
  std::string webview;
  OriginCondition origin;
  std::string remote_pattern;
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
  std::vector<PermissionSet> permission_sets;
  std::vector<CapabilitySet> capabilities;
  std::vector<AccessEntry> access;  // one per command, 24 in all
};

// Builds the context from the built-in values; reads no file. The service
// origin in the policy and the remote pattern comes from the settings.
AppContext create_app_context(const Settings& settings);

// The security policy of the local pages, eight directives joined by "; ".
std::string content_security_policy(std::string_view service_origin, std::string_view local_scheme,
                                    std::string_view local_host);

inline constexpr std::string_view kUnknownCommandRefusal = "command not allowed";

// The shell's check before the dispatcher: the name is listed, the label
// matches the entry, and the page URL meets the entry's origin condition.
Status check_access(const AppContext& context, std::string_view command, std::string_view webview_label,
                    std::string_view page_url);

}  // namespace corvane
