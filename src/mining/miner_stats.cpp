#include "mining/miner_stats.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

namespace corvane::mining {

namespace {

const json* member(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

bool is_text(const json* v, std::string_view expected) {
  return v && v->is_string() && v->get_ref<const std::string&>() == expected;
}

// A non-negative integer as written (a fraction such as 1185.0 is not one).
std::optional<std::uint64_t> non_negative_integer(const json* v) {
  if (!v) return std::nullopt;
  if (v->is_number_unsigned()) return v->get<std::uint64_t>();
  if (v->is_number_integer()) {
    auto n = v->get<std::int64_t>();
    if (n >= 0) return static_cast<std::uint64_t>(n);
  }
  return std::nullopt;
}

json non_negative_integer_or_null(const json* v) {
  auto n = non_negative_integer(v);
  return n ? json(*n) : json(nullptr);
}

json finite_number_or_null(const json* v, bool allow_negative) {
  if (!v || !v->is_number()) return nullptr;
  double d = v->get<double>();
  if (!std::isfinite(d) || (!allow_negative && d < 0)) return nullptr;
  return json(d);
}

const json* first_pool_entry(const json& reply) {
  const json* pools = member(reply, "pools");
  const json* kawpow = pools ? member(*pools, "kawpow") : nullptr;
  if (!kawpow || !kawpow->is_array() || kawpow->empty()) return nullptr;
  return &(*kawpow)[0];
}

}  // namespace

StatExpectation stat_expectation(Pool pool, const MiningSettings& settings, std::string_view wallet,
                                 std::string_view worker) {
  StatExpectation e;
  e.host = pool == Pool::HeroMiners ? settings.herominers_host : settings.stratumx_host;
  e.port = pool == Pool::HeroMiners ? 1185 : 3335;
  e.user = std::string(wallet) + "." + std::string(worker);
  return e;
}

bool stat_reply_accepted(const json& reply, const StatExpectation& expected) {
  if (!reply.is_object()) return false;
  if (!is_text(member(reply, "name"), "Rigel") || !is_text(member(reply, "version"), "1.23.2") ||
      !is_text(member(reply, "algorithm"), "kawpow"))
    return false;
  const json* entry = first_pool_entry(reply);
  const json* details = entry ? member(*entry, "connection_details") : nullptr;
  if (!details) return false;
  auto port = non_negative_integer(member(*details, "port"));
  return is_text(member(*details, "hostname"), expected.host) && port &&
         static_cast<std::int64_t>(*port) == expected.port && is_text(member(*details, "username"), expected.user);
}

json miner_sample(const json& reply, std::int64_t at) {
  json sample = json::object();
  sample["at"] = at;
  const json* devices = member(reply, "devices");
  if (devices && devices->is_array()) {
    json states = json::array();
    for (const auto& d : *devices) {
      const json* selected = member(d, "selected");
      const json* state = member(d, "state");
      if (selected && selected->is_boolean() && selected->get<bool>() && state && state->is_string())
        states.push_back(*state);
    }
    sample["deviceStates"] = std::move(states);
  } else {
    sample["deviceStates"] = nullptr;
  }
  const json* hashrate = member(reply, "hashrate");
  sample["hashrate"] = finite_number_or_null(hashrate ? member(*hashrate, "kawpow") : nullptr, false);
  const json* solutions = member(reply, "solution_stat");
  const json* kawpow = solutions ? member(*solutions, "kawpow") : nullptr;
  sample["accepted"] = non_negative_integer_or_null(kawpow ? member(*kawpow, "accepted") : nullptr);
  sample["rejected"] = non_negative_integer_or_null(kawpow ? member(*kawpow, "rejected") : nullptr);
  const json* entry = first_pool_entry(reply);
  const json* state = entry ? member(*entry, "state") : nullptr;
  sample["connectionError"] = state && state->is_object() && state->contains("connection_error");
  return sample;
}

std::optional<json> fetch_miner_sample(const net::HttpClient& client, const std::string& url,
                                       const StatExpectation& expected, std::int64_t at) {
  auto reply = client.get(url, kMinerStatCap);
  if (!reply || !reply->is_success()) return std::nullopt;
  auto body = parse_strict_json(reply->body);
  if (!body || !stat_reply_accepted(*body, expected)) return std::nullopt;
  return miner_sample(*body, at);
}

std::string utf8_with_replacement(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  while (i < n) {
    unsigned char c = at(i);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c == 0xE0) len = 3, lo = 0xA0;
    else if (c >= 0xE1 && c <= 0xEC) len = 3;
    else if (c == 0xED) len = 3, hi = 0x9F;
    else if (c >= 0xEE && c <= 0xEF) len = 3;
    else if (c == 0xF0) len = 4, lo = 0x90;
    else if (c >= 0xF1 && c <= 0xF3) len = 4;
    else if (c == 0xF4) len = 4, hi = 0x8F;
    if (len == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    // The longest valid prefix is replaced by one U+FFFD (maximal subpart).
    std::size_t k = 1;
    while (k < len && i + k < n) {
      unsigned char b = at(i + k);
      bool ok = k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
      if (!ok) break;
      ++k;
    }
    if (k == len) out.append(bytes.substr(i, len));
    else out += kReplacement;
    i += k;
  }
  return out;
}

namespace {

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    auto line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

std::string_view trim_blanks(std::string_view s) {
  static constexpr std::string_view kBlanks = " \t\n\v\f\r";
  auto b = s.find_first_not_of(kBlanks);
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(kBlanks);
  return s.substr(b, e - b + 1);
}

void thermal_line(std::string_view line, std::set<std::string>& overheated) {
  auto mark = line.find("] GPU#");
  if (mark == std::string_view::npos) return;
  auto rest = line.substr(mark + 6);
  auto colon = rest.find(": ");
  if (colon == std::string_view::npos || colon == 0) return;
  auto index = rest.substr(0, colon);
  for (char c : index)
    if (c < '0' || c > '9') return;
  auto message = trim_blanks(rest.substr(colon + 2));
  if (message == "overheated, waiting to cool down") overheated.emplace(index);
  else if (message == "cooled down") overheated.erase(std::string(index));
}

}  // namespace

std::optional<std::uint64_t> read_job_feed(JobLog& log) {
  const int fd = log.file.get();
  std::string bytes(kJobFeedReadCap, '\0');
  std::size_t got = 0;
  bool failed = false;
  while (got < bytes.size()) {
    auto r = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) failed = true;
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  bytes.resize(got);
  log.pending += utf8_with_replacement(bytes);

  auto last_lf = log.pending.rfind('\n');
  if (last_lf != std::string::npos) {
    std::string taken = log.pending.substr(0, last_lf + 1);
    log.pending.erase(0, last_lf + 1);
    auto lines = split_lines(taken);
    for (const auto& line : lines) thermal_line(line, log.overheated);
    for (const auto& line : lines)
      if (line.find("] received a new job ") != std::string::npos) ++log.jobs;
  }
  if (log.pending.size() > kJobFeedPendingCap) log.pending.clear();
  if (failed) return std::nullopt;

  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  if (static_cast<std::uint64_t>(st.st_size) >= kJobLogCutSize) {
    off_t position = ::lseek(fd, 0, SEEK_CUR);
    if (position < 0) return std::nullopt;
    if (position == st.st_size) {
      if (::ftruncate(fd, 0) != 0) return std::nullopt;
      if (::lseek(fd, 0, SEEK_SET) != 0) return std::nullopt;
    }
  }
  if (log.jobs == 0) return std::nullopt;
  return log.jobs;
}

std::vector<std::string> parse_nvidia_smi_rows(const std::vector<std::string>& lines) {
  std::vector<std::string> rows;
  for (const auto& line : lines) {
    std::vector<std::string_view> parts;
    std::string_view rest = line;
    for (;;) {
      auto sep = rest.find(", ");
      if (sep == std::string_view::npos) {
        parts.push_back(rest);
        break;
      }
      parts.push_back(rest.substr(0, sep));
      rest.remove_prefix(sep + 2);
    }
    if (parts.size() != 5) continue;
    std::string row;
    row.append(parts[0]).append(" \xC2\xB7 ").append(parts[1]).append(" \xC2\xB0" "C \xC2\xB7 ");
    row.append(parts[2]).append(" \xC2\xB7 ").append(parts[3]).append(" \xC2\xB7 Power limit: ").append(parts[4]);
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string gpu_text(std::string_view output) {
  std::string text;
  for (const auto& row : parse_nvidia_smi_rows(split_lines(output))) {
    if (!text.empty()) text.push_back('\n');
    text += row;
  }
  return text;
}

namespace {
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}
}  // namespace

std::optional<std::size_t> find_pool_worker(const json& workers, std::string_view wallet, std::string_view worker,
                                            std::size_t from) {
  if (!workers.is_array()) return std::nullopt;
  for (std::size_t i = from; i < workers.size(); ++i) {
    const json& e = workers[i];
    const json* address = member(e, "address");
    const json* connected = member(e, "isConnected");
    if (address && address->is_string() && equal_ignoring_ascii_case(address->get_ref<const std::string&>(), wallet) &&
        is_text(member(e, "workerName"), worker) && is_text(member(e, "algorithm"), "kawpow") && connected &&
        connected->is_boolean() && connected->get<bool>())
      return i;
  }
  return std::nullopt;
}

json pool_worker_sample(const json& element, std::int64_t at) {
  json sample = json::object();
  sample["at"] = at;
  sample["hashrate"] = finite_number_or_null(member(element, "hashrate"), false);
  sample["difficulty"] = finite_number_or_null(member(element, "difficulty"), true);
  sample["accepted"] = non_negative_integer_or_null(member(element, "sharesValid"));
  sample["rejected"] = non_negative_integer_or_null(member(element, "sharesInvalid"));
  sample["stale"] = non_negative_integer_or_null(member(element, "sharesStale"));
  return sample;
}

std::optional<double> pool_hashrate(const json& stats) {
  const json* kawpow = member(stats, "kawpow");
  json n = finite_number_or_null(kawpow ? member(*kawpow, "hashrate") : nullptr, false);
  if (n.is_null()) return std::nullopt;
  return n.get<double>();
}

}  // namespace corvane::mining
