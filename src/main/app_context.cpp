#include "main/app_context.hpp"

#include <cctype>
#include <charconv>

#include "commands/guards.hpp"
#include "core/build_info.hpp"
#include "commands/url.hpp"

namespace corvane::main {

namespace {

bool parse_number(std::string_view s, std::uint64_t& out) {
  if (s.empty() || (s.size() > 1 && s[0] == '0')) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

bool valid_identifiers(std::string_view s) {
  if (s.empty()) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = s.find('.', start);
    std::string_view part = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty()) return false;
    for (char c : part)
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-')) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

std::string service_origin_of(std::string_view base_url) {
  auto url = commands::parse_url(base_url);
  if (!url.ok() || url->host.empty()) return {};
  return url->scheme + "://" + url->host;
}

}  // namespace

Result<SemanticVersion> SemanticVersion::parse(std::string_view text) {
  SemanticVersion v;
  std::string_view core = text;
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    v.build = std::string(core.substr(plus + 1));
    core = core.substr(0, plus);
    if (!valid_identifiers(v.build)) return fail("invalid build metadata");
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    v.pre = std::string(core.substr(dash + 1));
    core = core.substr(0, dash);
    if (!valid_identifiers(v.pre)) return fail("invalid pre-release");
  }
  std::size_t d1 = core.find('.');
  std::size_t d2 = d1 == std::string_view::npos ? d1 : core.find('.', d1 + 1);
  if (d2 == std::string_view::npos || core.find('.', d2 + 1) != std::string_view::npos) return fail("not a version");
  if (!parse_number(core.substr(0, d1), v.major) || !parse_number(core.substr(d1 + 1, d2 - d1 - 1), v.minor) ||
      !parse_number(core.substr(d2 + 1), v.patch))
    return fail("not a version");
  return v;
}

std::string SemanticVersion::text() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) out += "-" + pre;
  if (!build.empty()) out += "+" + build;
  return out;
}

std::string content_security_policy(std::string_view service_origin, std::string_view local_scheme,
                                    std::string_view local_host) {
  (void)local_scheme;
  const std::string service(service_origin);
  // The IPC bridge is addressed as ipc://<local host>.
  const std::string ipc = "ipc://" + std::string(local_host);
  return "default-src 'self'; script-src 'self'; style-src 'self'; connect-src 'self' " + ipc + " " + service +
         "; img-src 'self' data: " + service + "; object-src 'none'; frame-src 'none'; base-uri 'none'";
}

AppContext create_app_context(const Settings& settings) {
  AppContext c;
  c.product_name = build_info::kProductName;
  c.version = SemanticVersion::parse(build_info::kVersion).value();
  c.identifier = build_info::kIdentifier;
  c.local_scheme = "corvane";
  c.local_host = "localhost";
  const std::string origin = service_origin_of(settings.service.base_url);
  c.service_host = commands::service_host_of(settings.service.base_url);
  c.content_security_policy = content_security_policy(origin, c.local_scheme, c.local_host);
  for (const commands::Grant& grant : commands::kGrants) c.capability_list.emplace_back(grant.capability);
  c.frontend_root = "ui";
  commands::Origins origins;
  origins.local_scheme = c.local_scheme;
  origins.local_host = c.local_host;
  origins.service_host = c.service_host;
  c.access = commands::access_list(origins);
  return c;
}

}  // namespace corvane::main
