#include "shell/update_check.hpp"

#include "core/strict_json.hpp"
#include "shell/sections.hpp"
#include "shell/version.hpp"

namespace corvane::shell {

std::optional<std::string> release_offer(const ReleaseReply& reply, const std::string& own_version,
                                         std::size_t body_cap) {
  if (reply.status < 200 || reply.status > 299) return std::nullopt;
  if (reply.body.size() > body_cap) return std::nullopt;
  auto record = parse_strict_json(reply.body);
  if (!record.ok() || !record->is_object()) return std::nullopt;
  auto version = record->find("version");
  if (version == record->end() || !version->is_string()) return std::nullopt;
  const std::string remote = version->get<std::string>();
  auto theirs = parse_version_triple(remote);
  auto ours = parse_version_triple(own_version);
  if (!theirs || !ours || !(*theirs > *ours)) return std::nullopt;
  return "Corvane Desktop " + remote + " is available. You have " + own_version + ". Open the download page?";
}

void UpdateCheck::cycle() {
  App& app = *app_;
  const ShellSettings& s = app.settings().shell;
  auto reply = fetch_(app.settings().service.base_url + s.release_path);
  if (!reply) return;
  auto text = release_offer(*reply, own_version_, s.release_body_cap);
  if (!text) return;
  if (app.shell().ask_yes_no("Update Corvane Desktop", *text)) {
    (void)open_in_default_browser(app, app.settings().service.base_url + s.download_path);
  }
}

void DesktopRefresh::cycle() {
  if (!app_->shell().has_webview("main")) return;
  (void)app_->shell().evaluate_script("main", kRefreshScript);
}

}  // namespace corvane::shell
