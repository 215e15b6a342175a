/*
 * Answers a request for a body's hourly positions around one day, from the process-wide cache or
 * by a download from Horizons. fetch_ephemeris checks session, body and day in that order, then
 * fills a plan and hands it to cached_fetch, which decides whether the download runs at all. The
 * download builds the URL, judges the exchange stage by stage and wraps the parsed samples with
 * their source and units. Failures at each step come back as a sentence, and failed downloads are
 * not cached.
 */
#include "space_view/solar_ephemeris.hpp"

#include <array>

#include "commands/failures.hpp"
#include "core/utc_text.hpp"
#include "space_view/horizons_vectors.hpp"
#include "net/http_client.hpp"
#include "net/staged_exchange.hpp"

namespace corvane::space_view::ephemeris {

namespace {

struct BodyRow {
  std::string_view body;
  std::string_view command;
};
// The semicolons are part of the commands and must survive the encoding: "1;" is sent as "1%3B".
constexpr std::array<BodyRow, 14> kBodies{{
    {"io", "501"},
    {"europa", "502"},
    {"ganymede", "503"},
    {"callisto", "504"},
    {"enceladus", "602"},
    {"titan", "606"},
    {"triton", "801"},
    {"charon", "901"},
    {"ceres", "1;"},
    {"vesta", "4;"},
    {"eros", "433;"},
    {"haumea", "136108;"},
    {"makemake", "136472;"},
    {"eris", "136199;"},
}};

constexpr std::string_view kCacheUnavailable = "Ephemeris cache unavailable";

// application/x-www-form-urlencoded: letters, digits and "*-._" stay, a
// blank becomes "+", every other byte "%XX".
std::string form_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : text) {
    // Made unsigned first, because a negative char would give a negative index into the hex
    // digits. The "@" of "500@10" is 0x40, so it becomes "%40".
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
        c == '.' || c == '_') {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

// Matches exactly, so "Titan" finds nothing. The returned view points at a literal in the table
// and stays valid after the call.
std::optional<std::string_view> find_body_command(std::string_view body) {
  for (const BodyRow& row : kBodies)
    if (row.body == body) return row.command;
  return std::nullopt;
}

std::optional<std::string> horizons_url(const std::string& base, std::string_view command, std::int64_t day) {
  if (day < kFirstDay || day > kLastDay) return std::nullopt;
  // The window runs from the day before to two days after, at midnight: day 0 asks for 1969-12-31
  // to 1970-01-03. At one-hour steps with both ends included that is 3 x 24 + 1 = 73 samples,
  // exactly what the parser accepts as its maximum, so a wider window or shorter step needs a
  // higher kMaxSamples.
  const auto start = format_utc(day * 86'400 - 86'400, UtcForm::Date);
  const auto stop = format_utc(day * 86'400 + 172'800, UtcForm::Date);
  if (!start || !stop) return std::nullopt;
  const std::pair<std::string_view, std::string_view> pairs[] = {
      {"format", "json"},       {"COMMAND", command},    {"OBJ_DATA", "NO"},     {"EPHEM_TYPE", "VECTORS"},
      {"CENTER", "500@10"},     {"REF_PLANE", "FRAME"},  {"REF_SYSTEM", "ICRF"}, {"OUT_UNITS", "KM-S"},
      {"TIME_TYPE", "UT"},      {"VEC_TABLE", "2"},      {"CSV_FORMAT", "YES"},  {"STEP_SIZE", "1h"},
      {"START_TIME", *start},   {"STOP_TIME", *stop},
  };
  // The path brings its own slash, so a base ending in one would give two in a row.
  std::string url = base + "/api/horizons.api";
  char separator = '?';
  for (const auto& [key, value] : pairs) {
    url += separator;
    url += form_encode(key);
    url += '=';
    url += form_encode(value);
    separator = '&';
  }
  return url;
}

Result<json> fetch_ephemeris(State& state, pulse_gate::SessionGate& gate, const commands::CallerView& caller,
                             const Settings& settings, const Clock& clock, const std::string& body, std::int64_t day) {
  auto first = gate.require_pulse_session(caller);
  if (!first.ok()) return commands::value_error_result(first.error());
  const auto command = find_body_command(body);
  if (!command) return commands::value_error_result("Unsupported ephemeris body");
  // Refused here, before the cache or the download slot is touched; horizons_url repeats the test
  // for its other callers.
  if (day < kFirstDay || day > kLastDay) return commands::value_error_result("Date outside 1700\u20132200");
  const SpaceSettings& space = settings.space;

  space_view::FetchPlan<EphemerisKey> plan;
  // The plan's fresh_seconds stays empty, so a kept table never expires and leaves only when keep
  // makes room.
  plan.key = {body, day};
  plan.now = clock.utc_now_seconds();
  plan.connect_timeout = space.ephemeris_connect_timeout;
  plan.total_timeout = space.ephemeris_total_timeout;
  plan.sentences = {kCacheUnavailable, "Ephemeris download busy; retry shortly", "Ephemeris client unavailable",
                    "Account changed during ephemeris request"};
  // Captures by reference, which holds because cached_fetch runs the download before this function
  // returns; the plan must not be stored for later. The kept reply is ignored, as revalidates
  // stays false and it is null.
  plan.download = [&](const net::HttpClient& client, const space_view::CachedReply*) -> Result<space_view::Downloaded> {
    const auto url = horizons_url(space.horizons_base, *command, day);
    if (!url) return fail("Invalid date");
    // The status is judged on the head; the content type is not checked.
    auto reply = net::send_staged(client, net::HttpRequest::get(*url), space.ephemeris_body_limit,
                             [](const net::HttpReplyHead& head) { return head.is_success(); });
    switch (reply.stage) {
      case net::StagedReply::Stage::NoReply:
        return fail("JPL connection unavailable");
      case net::StagedReply::Stage::HeadRefused:
        return fail("JPL HTTP " + std::to_string(reply.status));
      case net::StagedReply::Stage::BodyFailed:
        return fail("Incomplete JPL response");
      case net::StagedReply::Stage::TooLarge:
        return fail("JPL response exceeds limit");
      case net::StagedReply::Stage::Complete:
        break;
    }
    auto document = parse_strict_json(reply.body);
    if (!document.ok()) return fail("Invalid JPL JSON");
    // The parser's own sentence is passed on unchanged, so its wording reaches the caller.
    auto samples = parse_horizons_vectors(*document);
    if (!samples.ok()) return fail(samples.error());
    return space_view::Downloaded{json{
        {"body", body},
        {"day", day},
        {"samples", std::move(*samples)},
        {"source", "NASA/JPL Horizons"},
        {"classification", "MODELLED"},
        {"frame", "ICRF heliocentric"},
        {"units", "km, km/s, UTC seconds"},
        {"retrieved", clock.now_unix()},
        {"interpolation", "Cubic Hermite between hourly vectors; never extrapolated"},
        {"uncertainty", "Not supplied; interpolation adds approximation"},
    }};
  };
  // The smallest key goes first, which is not necessarily the oldest entry.
  plan.keep = [&space](space_view::ReplyCache<EphemerisKey>& cache, const EphemerisKey& key,
                       space_view::CachedReply entry) {
    // The test for an empty cache matters at a limit of 0, where erasing begin() of an empty map
    // would be undefined. The new entry is stored even then, so one reply is still kept.
    if (cache.size() >= space.ephemeris_cache_entries && !cache.empty()) cache.erase(cache.begin());
    cache[key] = std::move(entry);
  };
  return space_view::cached_fetch(state, gate, caller, *first, settings.http, plan);
}

}  // namespace corvane::space_view::ephemeris
