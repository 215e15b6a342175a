#include "settings_file/settings_file.hpp"

#include "core/files.hpp"
#include <chrono>
#include <cstdint>

#include "core/printable_text.hpp"
#include "core/strict_json.hpp"

namespace corvane::settings_file {

namespace {
Status text(const json& section, const char* key, std::string& out) {
  auto it = section.find(key);
  if (it == section.end()) return {};
  if (!it->is_string()) return fail(std::string("settings key ") + key + " must be text");
  out = it->get<std::string>();
  return {};
}
Status texts(const json& section, const char* key, std::vector<std::string>& out) {
  auto it = section.find(key);
  if (it == section.end()) return {};
  if (!it->is_array()) return fail(std::string("settings key ") + key + " must be a list of texts");
  out.clear();
  for (const auto& v : *it) {
    if (!v.is_string()) return fail(std::string("settings key ") + key + " must be a list of texts");
    out.push_back(v.get<std::string>());
  }
  return {};
}
// A whole number of milliseconds from 1 to one day.
Status millis(const json& section, const char* key, std::chrono::milliseconds& out) {
  auto it = section.find(key);
  if (it == section.end()) return {};
  if (!it->is_number_unsigned() || it->get<std::uint64_t>() < 1 || it->get<std::uint64_t>() > 86'400'000)
    return fail(std::string("settings key ") + key + " must be milliseconds from 1 to 86400000");
  out = std::chrono::milliseconds(it->get<std::uint64_t>());
  return {};
}
Status count(const json& section, const char* key, std::uint64_t& out) {
  auto it = section.find(key);
  if (it == section.end()) return {};
  if (!it->is_number_unsigned()) return fail(std::string("settings key ") + key + " must be a whole number");
  out = it->get<std::uint64_t>();
  return {};
}
Status only_keys(const json& section, std::initializer_list<const char*> keys, const char* name) {
  for (auto it = section.begin(); it != section.end(); ++it) {
    bool known = false;
    for (const char* k : keys) known = known || it.key() == k;
    if (!known) return fail(std::string("unknown settings key ") + name + "." + printable_text(it.key()));
  }
  return {};
}
}  // namespace

Status apply_settings_file(const std::filesystem::path& file, Settings& settings) {
  auto bytes = read_file_capped(file, 1'000'000);
  if (!bytes.ok()) return fail("Cannot read settings file: " + bytes.error());
  StrictJsonOptions options;
  options.place_in_errors = true;
  auto doc = parse_strict_json(*bytes, options);
  if (!doc.ok()) return fail("Settings file: " + doc.error());
  if (!doc->is_object()) return fail("Settings file is not a JSON object");
  for (auto it = doc->begin(); it != doc->end(); ++it) {
    const json& section = it.value();
    if (!section.is_object()) return fail("settings section " + printable_text(it.key()) + " must be an object");
    Status s;
    if (it.key() == "service") {
      if (!(s = only_keys(section, {"base_url"}, "service"))) return s;
      if (!(s = text(section, "base_url", settings.service.base_url))) return s;
    } else if (it.key() == "http") {
      if (!(s = only_keys(section, {"ca_file", "connect_to", "user_agent"}, "http"))) return s;
      if (!(s = text(section, "ca_file", settings.http.ca_file))) return s;
      if (!(s = texts(section, "connect_to", settings.http.connect_to))) return s;
      if (!(s = text(section, "user_agent", settings.http.user_agent))) return s;
    } else if (it.key() == "shell") {
      if (!(s = only_keys(section,
                          {"wallet_link", "test_web_proxy", "test_service_certificate", "web_process_memory_limit_mib",
                           "web_memory_check_period_s"},
                          "shell")))
        return s;
      if (!(s = text(section, "wallet_link", settings.shell.wallet_link))) return s;
      if (!(s = text(section, "test_web_proxy", settings.shell.test_web_proxy))) return s;
      if (!(s = text(section, "test_service_certificate", settings.shell.test_service_certificate))) return s;
      // A small limit checked often, so that a test's growing page meets it.
      std::uint64_t limit = settings.shell.web_process_memory_limit_mib;
      if (!(s = count(section, "web_process_memory_limit_mib", limit))) return s;
      settings.shell.web_process_memory_limit_mib = static_cast<std::size_t>(limit);
      std::uint64_t period = static_cast<std::uint64_t>(settings.shell.web_memory_check_period.count());
      if (!(s = count(section, "web_memory_check_period_s", period))) return s;
      if (period < 1 || period > 86'400) return fail("settings key web_memory_check_period_s must be seconds from 1 to 86400");
      settings.shell.web_memory_check_period = std::chrono::seconds(period);
    } else if (it.key() == "pulse") {
      if (!(s = only_keys(section,
                          {"access_path", "access_timeout_ms", "heartbeat_path", "heartbeat_timeout_ms",
                           "heartbeat_period_ms", "chat_path", "chat_timeout_ms", "relay_path", "relay_timeout_ms",
                           "relay_poll_period_ms"},
                          "pulse")))
        return s;
      PulseSettings& p = settings.pulse;
      if (!(s = text(section, "access_path", p.access_path))) return s;
      if (!(s = millis(section, "access_timeout_ms", p.access_timeout))) return s;
      if (!(s = text(section, "heartbeat_path", p.heartbeat_path))) return s;
      if (!(s = millis(section, "heartbeat_timeout_ms", p.heartbeat_timeout))) return s;
      if (!(s = millis(section, "heartbeat_period_ms", p.heartbeat_period))) return s;
      if (!(s = text(section, "chat_path", p.chat_path))) return s;
      if (!(s = millis(section, "chat_timeout_ms", p.chat_timeout))) return s;
      if (!(s = text(section, "relay_path", p.relay_path))) return s;
      if (!(s = millis(section, "relay_timeout_ms", p.relay_timeout))) return s;
      if (!(s = millis(section, "relay_poll_period_ms", p.relay_poll_period))) return s;
    } else if (it.key() == "coronal") {
      // Local detection against a loopback JSOC, with shorter paces.
      if (!(s = only_keys(section, {"jsoc_base", "tick_ms", "round_spacing_ms", "connect_timeout_ms", "total_timeout_ms"},
                          "coronal")))
        return s;
      CoronalSettings& c = settings.coronal;
      if (!(s = text(section, "jsoc_base", c.jsoc_base))) return s;
      if (!(s = millis(section, "tick_ms", c.tick))) return s;
      if (!(s = millis(section, "round_spacing_ms", c.round_spacing))) return s;
      if (!(s = millis(section, "connect_timeout_ms", c.connect_timeout))) return s;
      if (!(s = millis(section, "total_timeout_ms", c.total_timeout))) return s;
    } else if (it.key() == "mining") {
      // The release's hosts, sizes and digests, so that tests can serve a release of their own,
      // the GPU query, so that they can answer it, and the miner's statistics port, so that
      // runs side by side each have their own.
      auto& m = settings.mining;
      if (!(s = only_keys(section,
                          {"miner_digest", "release_host", "release_asset_host", "release_storage_host", "archive_size",
                           "archive_digest", "miner_entry_name", "miner_entry_size", "nvidia_smi", "miner_api_port"},
                          "mining")))
        return s;
      if (auto p = section.find("miner_api_port"); p != section.end()) {
        if (!p->is_number_unsigned() || p->get<std::uint64_t>() < 1 || p->get<std::uint64_t>() > 65535)
          return fail("settings key miner_api_port must be a port from 1 to 65535");
        use_miner_api_port(m, static_cast<std::uint16_t>(p->get<std::uint64_t>()));
      }
      if (!(s = text(section, "miner_digest", m.miner_digest))) return s;
      if (!(s = text(section, "release_host", m.release_host))) return s;
      if (!(s = text(section, "release_asset_host", m.release_asset_host))) return s;
      if (!(s = text(section, "release_storage_host", m.release_storage_host))) return s;
      if (!(s = count(section, "archive_size", m.archive_size))) return s;
      if (!(s = text(section, "archive_digest", m.archive_digest))) return s;
      if (!(s = text(section, "miner_entry_name", m.miner_entry_name))) return s;
      if (!(s = count(section, "miner_entry_size", m.miner_entry_size))) return s;
      if (!(s = text(section, "nvidia_smi", m.nvidia_smi))) return s;
    } else if (it.key() == "gpu_power") {
      // The fake pkexec and the helper's test variant; and leave out the
      // root-owned check that such a helper cannot pass.
      auto& g = settings.gpu_power;
      if (!(s = only_keys(section, {"pkexec", "helper", "require_root_helper"}, "gpu_power"))) return s;
      if (!(s = text(section, "pkexec", g.pkexec))) return s;
      if (!(s = text(section, "helper", g.helper))) return s;
      if (auto r = section.find("require_root_helper"); r != section.end()) {
        if (!r->is_boolean()) return fail("settings key require_root_helper must be true or false");
        g.require_root_helper = r->get<bool>();
      }
    } else if (it.key() == "feeds") {
      // The feed endpoints, so that tests and benchmarks keep the feed thread on a fake.
      FeedSettings& f = settings.feeds;
      if (!(s = only_keys(section, {"swpc_base", "hek_base", "helioviewer_events_base", "donki_base"}, "feeds")))
        return s;
      if (!(s = text(section, "swpc_base", f.swpc_base))) return s;
      if (!(s = text(section, "hek_base", f.hek_base))) return s;
      if (!(s = text(section, "helioviewer_events_base", f.helioviewer_events_base))) return s;
      if (!(s = text(section, "donki_base", f.donki_base))) return s;
    } else if (it.key() == "space") {
      SpaceSettings& sp = settings.space;
      if (!(s = only_keys(section,
                          {"sdo_latest_base", "synoptic_url", "helioviewer_base", "horizons_base",
                           "image_total_timeout_ms", "observation_total_timeout_ms", "ephemeris_total_timeout_ms"},
                          "space")))
        return s;
      if (!(s = text(section, "sdo_latest_base", sp.sdo_latest_base))) return s;
      if (!(s = text(section, "synoptic_url", sp.synoptic_url))) return s;
      if (!(s = text(section, "helioviewer_base", sp.helioviewer_base))) return s;
      if (!(s = text(section, "horizons_base", sp.horizons_base))) return s;
      if (!(s = millis(section, "image_total_timeout_ms", sp.image_total_timeout))) return s;
      if (!(s = millis(section, "observation_total_timeout_ms", sp.observation_total_timeout))) return s;
      if (!(s = millis(section, "ephemeris_total_timeout_ms", sp.ephemeris_total_timeout))) return s;
    } else {
      return fail("unknown settings section " + printable_text(it.key()));
    }
  }
  return {};
}

}  // namespace corvane::settings_file
