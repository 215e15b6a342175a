/*
 * Finds the archived solar picture nearest before a chosen time and returns it as four tiles.
 * After the session, channel and time checks, a fetch plan goes to cached_fetch. Its download
 * callback asks Helioviewer for the closest image, validates that metadata, and uses the id found
 * there to request the tiles one after another. A failure at any step fails the whole download, so
 * no partial set of tiles is returned. Finished replies sit in a small cache trimmed by the plan's
 * keep callback.
 */
#include "space_view/solar_observation.hpp"

#include <array>
#include <cmath>

#include "commands/failures.hpp"
#include "core/base64.hpp"
#include "core/utc_text.hpp"
#include "net/header_text.hpp"
#include "net/http_client.hpp"
#include "net/staged_exchange.hpp"

namespace corvane::space_view::solar_observations {

namespace {

struct SourceRow {
  std::string_view channel;
  int source_id;
};
// The ids are not a computable run: aia304 is 13 but hmi is 18. A channel missing here is refused
// before any request is made.
constexpr std::array<SourceRow, 5> kSources{{
    {"aia171", 10},
    {"aia193", 11},
    {"aia211", 12},
    {"aia304", 13},
    {"hmi", 18},
}};

struct Tile {
  int x;
  int y;
};
constexpr std::array<Tile, 4> kTiles{{{-1, -1}, {0, -1}, {-1, 0}, {0, 0}}};

constexpr std::uint64_t kMaxId = 999'999'999'999;
constexpr std::int64_t kWindowSeconds = 21'600;
constexpr std::string_view kCacheUnavailable = "Observation cache unavailable";
constexpr std::string_view kInvalidId = "Invalid observation identifier";
constexpr std::string_view kNote =
    "Solar north up; visible disk only. Acquisition time may precede the selected clock. No far-side reconstruction.";

// Accepts an integer or a string of decimal digits with an optional plus sign: 7, "7", "+7" and
// "007" all give 7, while "-7", "+", "" and "7 " give nothing. Zero and values above kMaxId are
// still returned, so the caller has to check the range.
std::optional<std::uint64_t> parse_id(const json& id) {
  if (id.is_number_unsigned()) return id.get<std::uint64_t>();
  // Reached for integers held in signed form. A negative one must be turned away before the cast,
  // which would wrap it to a huge positive number.
  if (id.is_number_integer()) {
    const auto v = id.get<std::int64_t>();
    if (v < 0) return std::nullopt;
    return static_cast<std::uint64_t>(v);
  }
  if (!id.is_string()) return std::nullopt;
  std::string_view text = id.get_ref<const std::string&>();
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  // The largest value still multiplied is 999'999'999'999, and with a last digit of 9 that gives
  // 9'999'999'999'999, far below the 64-bit limit. From there on further digits are checked but no
  // longer added, so a very long string stays out of range instead of wrapping back into it.
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // Anything past the range stays past it without overflowing.
    if (value <= kMaxId) value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

// Signed and unsigned storage are compared separately, and a floating 4096.0 does not count as an
// integer. The wanted value must not be negative, since the cast in the unsigned branch would turn
// it into a large number.
bool is_integer(const json& value, std::int64_t wanted) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>() == static_cast<std::uint64_t>(wanted);
  return value.is_number_integer() && value.get<std::int64_t>() == wanted;
}

// A missing key and a parent that is not an object both read as null, so callers need just one
// type check per field. The result refers into the given object, or to a shared null, and must not
// outlive that object.
const json& member(const json& object, const char* key) {
  static const json null_value;
  if (!object.is_object()) return null_value;
  auto it = object.find(key);
  return it == object.end() ? null_value : *it;
}

// One Helioviewer GET: status and type judged on the head, the body capped.
Result<std::string> fetch_helioviewer(const net::HttpClient& client, const std::string& url, std::size_t limit,
                                      std::string_view type) {
  auto reply = net::send_staged(client, net::HttpRequest::get(url), limit, [type](const net::HttpReplyHead& head) {
    // Refusing on the head means an error page or a wrong type is dropped before its body is read.
    // The prefix match lets parameters follow, as in "application/json; charset=utf-8".
    if (!head.is_success()) return false;
    auto content_type = head.headers.get("Content-Type");
    return content_type && net::is_visible_text(*content_type) && content_type->starts_with(type);
  });
  switch (reply.stage) {
    case net::StagedReply::Stage::NoReply:
      return fail("Helioviewer connection unavailable");
    case net::StagedReply::Stage::HeadRefused:
      // A refused head has two causes; a success status here leaves the content type as the one to
      // report.
      if (!reply.success()) return fail("Helioviewer HTTP " + std::to_string(reply.status));
      return fail("Unexpected observation format");
    case net::StagedReply::Stage::BodyFailed:
      return fail("Incomplete observation");
    case net::StagedReply::Stage::TooLarge:
      return fail("Observation exceeds size limit");
    case net::StagedReply::Stage::Complete:
      break;
  }
  // A member of a local is not moved implicitly on return, so without std::move the whole body
  // would be copied.
  return std::move(reply.body);
}

}  // namespace

std::optional<int> find_source_id(std::string_view channel) {
  for (const SourceRow& row : kSources)
    if (row.channel == channel) return row.source_id;
  return std::nullopt;
}

// The first failed check decides the message. A reply that is not an object therefore fails on the
// identifier, because every field of it reads as null.
Result<CheckedObservation> check_observation_metadata(const json& reply, std::int64_t selected) {
  const auto id = parse_id(member(reply, "id"));
  if (!id || *id < 1 || *id > kMaxId) return fail(std::string(kInvalidId));
  const json& date = member(reply, "date");
  if (!date.is_string()) return fail("Missing observation time");
  const auto observed = parse_utc_date_time(date.get_ref<const std::string&>());
  if (!observed) return fail("Invalid observation time");
  // Testing for a later observation first keeps the subtraction from going negative. Both ends are
  // inclusive: an observation at the selected second passes, and so does one exactly 21'600
  // seconds earlier. With 1'699'999'000 selected, an image of 1'699'995'600 is 3'400 seconds old
  // and passes.
  if (*observed > selected || selected - *observed > kWindowSeconds)
    return fail("No earlier observation within six hours of the selected time");
  const json& scale = member(reply, "scale");
  // The type test must come first, as reading a double from a non-number throws. Both bounds are
  // exclusive, so 0.6 passes while 0.1 and 2.0 do not.
  const bool scale_ok = scale.is_number() && std::isfinite(scale.get<double>()) && scale.get<double>() > 0.1 &&
                        scale.get<double>() < 2.0;
  if (!is_integer(member(reply, "width"), 4096) || !is_integer(member(reply, "height"), 4096) || !scale_ok)
    return fail("Unsupported observation geometry");
  return CheckedObservation{*id, *observed};
}

bool check_observation_tile(std::string_view body) {
  static constexpr unsigned char kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  // 24 bytes cover all that is read below: 8 of signature, 4 of chunk length, 4 of chunk type,
  // then 4 each for width and height. Shorter bodies must leave here, before the fixed offsets are
  // indexed.
  if (body.size() < 24) return false;
  for (std::size_t i = 0; i < 8; ++i)
    if (static_cast<unsigned char>(body[i]) != kSignature[i]) return false;
  if (body.substr(12, 4) != "IHDR") return false;
  // PNG stores integers with the high byte first, so the bytes 00 00 02 00 build up to 2 * 256 =
  // 512 whatever the byte order of the host.
  auto be32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(body[at + i]);
    return v;
  };
  return be32(16) == 512 && be32(20) == 512;
}

// An empty cache yields end(), which must not be passed to erase, so a caller that erases the
// result has to know the cache holds something.
ObservationCache::iterator oldest_observation_entry(ObservationCache& cache) {
  auto oldest = cache.begin();
  for (auto it = cache.begin(); it != cache.end(); ++it)
    if (it->second.stored_at < oldest->second.stored_at) oldest = it;
  return oldest;
}

Result<json> fetch_solar_observation(State& state, pulse_gate::SessionGate& gate, const commands::CallerView& caller,
                                     const Settings& settings, const Clock& clock, const std::string& channel,
                                     std::int64_t time) {
  auto first = gate.require_pulse_session(caller);
  if (!first.ok()) return commands::value_error_result(first.error());
  const auto source_id = find_source_id(channel);
  if (!source_id) return commands::value_error_result("Unsupported solar channel");
  const SpaceSettings& space = settings.space;
  // Read once, so the range check and the plan work from the same second.
  const std::int64_t now = clock.utc_now_seconds();
  if (time < kArchiveStart || time > now)
    return commands::value_error_result("SDO archive available from December 2010 through the present");

  space_view::FetchPlan<ObservationKey> plan;
  // The requested second is part of the key, so two requests one second apart are separate entries
  // even when they lead to the same image.
  plan.key = {channel, time};
  plan.now = now;
  plan.fresh_seconds = space.observation_fresh_seconds;
  plan.connect_timeout = space.observation_connect_timeout;
  plan.total_timeout = space.observation_total_timeout;
  plan.sentences = {kCacheUnavailable, "Observation download in progress", "Observation client unavailable",
                    "Session changed while loading observation"};
  // The stale entry is ignored: a download repeats the metadata request and the four tile
  // requests.
  plan.download = [&](const net::HttpClient& client, const ObservationEntry*) -> Result<space_view::Downloaded> {
    const auto date = format_utc(time, UtcForm::DateTimeZ);
    if (!date) return fail("Invalid date");
    const std::string& base = space.helioviewer_base;
    auto body = fetch_helioviewer(client, base + "/v2/getClosestImage/?date=" + *date + "&sourceId=" +
                                              std::to_string(*source_id),
                                  space.observation_metadata_limit, "application/json");
    if (!body.ok()) return fail(body.error());
    auto metadata = parse_strict_json(*body);
    if (!metadata.ok()) return fail("Invalid observation metadata");
    auto checked = check_observation_metadata(*metadata, time);
    if (!checked.ok()) return fail(checked.error());

    json tiles = json::array();
    for (const Tile& tile : kTiles) {
      auto png = fetch_helioviewer(client,
                                   base + "/v2/getTile/?id=" + std::to_string(checked->id) + "&x=" +
                                       std::to_string(tile.x) + "&y=" + std::to_string(tile.y) + "&imageScale=2.4",
                                   space.observation_tile_limit, "image/png");
      if (!png.ok()) return fail(png.error());
      if (!check_observation_tile(*png)) return fail("Invalid observation tile");
      tiles.push_back("data:image/png;base64," + base64::encode(*png));
    }
    // The id and the observed time were copied out by the check, so the metadata can be moved into
    // the reply rather than copied.
    return space_view::Downloaded{json{
        {"channel", channel},
        {"requested", time},
        {"observed", checked->observed},
        {"retrieved", clock.now_unix()},
        {"imageId", checked->id},
        {"tiles", std::move(tiles)},
        {"metadata", std::move(*metadata)},
        {"imageScale", 2.4},
        {"classification", "OBSERVED"},
        {"source", "NASA SDO via NASA/ESA Helioviewer"},
        {"note", kNote},
    }};
  };
  // Past the limit the entry stored earliest goes, which may be the new one when the clock went back.
  plan.keep = [&space](ObservationCache& cache, const ObservationKey& key, ObservationEntry entry) {
    // Storing comes before trimming, so the new entry counts towards the limit. Replacing an
    // existing key does not grow the cache and evicts nothing by itself. With a limit of zero the
    // loop empties the cache and stops, since a size of 0 is not above 0.
    cache[key] = std::move(entry);
    while (cache.size() > space.observation_cache_entries) cache.erase(oldest_observation_entry(cache));
  };
  return space_view::cached_fetch(state, gate, caller, *first, settings.http, plan);
}

}  // namespace corvane::space_view::solar_observations
