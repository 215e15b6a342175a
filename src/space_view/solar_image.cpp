/*
 * Serves one solar picture by channel name. The request passes the session gate, the name is
 * resolved to a URL and a byte limit, and both go into a fetch plan that cached_fetch runs against
 * the shared State. The plan's download callback makes the HTTP request, judges the head, then the
 * body, and builds the JSON reply. When an older entry exists, the callback asks the server
 * whether the file changed and can hand the stored reply back instead of a new one.
 */
#include "space_view/solar_image.hpp"

#include <array>

#include "commands/failures.hpp"
#include "core/base64.hpp"
#include "net/header_text.hpp"
#include "net/http_client.hpp"
#include "net/staged_exchange.hpp"

namespace corvane::space_view::solar_images {

namespace {

// An empty file name is a switch, not a missing value: it selects the synoptic URL and the
// synoptic body limit. The other names are appended to the SDO base as they stand, with no slash
// added, so the configured base has to end in one.
constexpr std::array<Channel, 6> kChannels{{
    {"synoptic", ""},
    {"aia171", "latest_1024_0171.jpg"},
    {"aia193", "latest_1024_0193.jpg"},
    {"aia211", "latest_1024_0211.jpg"},
    {"aia304", "latest_1024_0304.jpg"},
    {"hmi", "latest_1024_HMII.jpg"},
}};

constexpr std::string_view kNote =
    "Acquisition timestamp is printed in the original image (may use TAI). HTTP Last-Modified is a file timestamp, "
    "not acquisition time. No historical alignment or far-side reconstruction.";

constexpr std::string_view kCacheUnavailable = "Image cache unavailable";
constexpr std::string_view kInvalidImage = "Invalid or oversized NASA image";

// The size tests come before the indexing, so an empty or two-byte body is refused without being
// read. The casts matter where char is signed: byte 0xFF would otherwise compare as -1 and not
// match. Nothing after the three leading bytes is looked at.
bool is_jpeg(const std::string& body, std::size_t limit) {
  return body.size() <= limit && body.size() >= 3 && static_cast<unsigned char>(body[0]) == 0xFF &&
         static_cast<unsigned char>(body[1]) == 0xD8 && static_cast<unsigned char>(body[2]) == 0xFF;
}

}  // namespace

std::optional<Channel> find_channel(std::string_view name) {
  for (const Channel& c : kChannels)
    if (c.name == name) return c;
  return std::nullopt;
}

std::string channel_url(const Channel& channel, const SpaceSettings& space) {
  if (channel.file.empty()) return space.synoptic_url;
  return space.sdo_latest_base + std::string(channel.file);
}

std::size_t channel_body_limit(const Channel& channel, const SpaceSettings& space) {
  return channel.file.empty() ? space.synoptic_body_limit : space.image_body_limit;
}

bool is_jpeg_type(std::string_view content_type) {
  // The comparison is case-sensitive and anchored at the start, so "image/jpeg; q=1" passes and
  // "Image/JPEG" does not.
  return content_type.size() >= 10 && net::is_visible_text(content_type) && content_type.starts_with("image/jpeg");
}

Result<json> fetch_solar_image(State& state, pulse_gate::SessionGate& gate, const commands::CallerView& caller,
                               const Settings& settings, const Clock& clock, const std::string& name) {
  // The session is checked before the name, so a caller without one gets the session error even
  // for an unsupported channel.
  auto first = gate.require_pulse_session(caller);
  if (!first.ok()) return commands::value_error_result(first.error());
  const auto channel = find_channel(name);
  if (!channel) return commands::value_error_result("Unsupported solar image channel");
  const SpaceSettings& space = settings.space;
  const std::string url = channel_url(*channel, space);
  const std::size_t limit = channel_body_limit(*channel, space);

  space_view::FetchPlan<std::string> plan;
  // Names that find_channel refused have already returned, so the possible keys are bounded by
  // kChannels.
  plan.key = name;
  plan.now = clock.utc_now_seconds();
  plan.fresh_seconds = space.image_fresh_seconds;
  plan.connect_timeout = space.image_connect_timeout;
  plan.total_timeout = space.image_total_timeout;
  plan.sentences = {kCacheUnavailable, "Solar image download in progress", "Image client unavailable",
                    "Session changed while loading image"};
  plan.revalidates = true;
  // The callback captures url, limit, channel data and the clock by reference. They live in this
  // frame, so the plan must be run before the function returns.
  plan.download = [&](const net::HttpClient& client, const ImageEntry* stale) -> Result<space_view::Downloaded> {
    net::HttpRequest request = net::HttpRequest::get(url);
    if (stale) {
      // fileModified is null when the earlier reply had no usable Last-Modified. The request then
      // goes out unconditionally and fetches the whole image.
      auto modified = stale->reply.find("fileModified");
      if (modified != stale->reply.end() && modified->is_string())
        request.headers.emplace_back("If-Modified-Since", modified->get<std::string>());
    }
    // Status and type are judged on the head, before any body byte is read.
    auto reply = net::send_staged(client, request, limit, [](const net::HttpReplyHead& head) {
      if (!head.is_success()) return false;
      auto type = head.headers.get("Content-Type");
      return type && is_jpeg_type(*type);
    });
    using Stage = net::StagedReply::Stage;
    if (reply.stage == Stage::NoReply) return fail("Observation image unavailable");
    if (reply.stage == Stage::HeadRefused) {
      // A 304 is not a success status, so the head check refuses it and it arrives here. It has to
      // be tested before success(), or an unchanged image would be reported as an HTTP error.
      if (reply.status == 304) {
        if (!stale) return fail("Missing cached observation");
        // The stored reply is reused whole, so its "retrieved" value stays that of the download
        // that produced the bytes.
        return space_view::Downloaded{stale->reply, "Session changed"};
      }
      // Past this line the status was a success, which leaves the content type as the reason for
      // the refusal.
      if (!reply.success()) return fail("NASA image HTTP " + std::to_string(reply.status));
      return fail("Unexpected NASA image format");
    }
    if (reply.stage == Stage::TooLarge) return fail(std::string(kInvalidImage));
    if (reply.stage == Stage::BodyFailed) return fail("Incomplete NASA image");
    if (!is_jpeg(reply.body, limit)) return fail(std::string(kInvalidImage));

    // The header is kept only as visible text because the next revalidation sends it back in a
    // request header.
    json file_modified = nullptr;
    if (auto modified = reply.headers.get("Last-Modified"); modified && net::is_visible_text(*modified))
      file_modified = *modified;
    return space_view::Downloaded{json{
        {"channel", name},
        {"url", url},
        {"image", "data:image/jpeg;base64," + base64::encode(reply.body)},
        {"retrieved", clock.now_unix()},
        {"fileModified", file_modified},
        {"observed", nullptr},
        {"classification", "OBSERVED IMAGE"},
        {"note", kNote},
    }};
  };
  return space_view::cached_fetch(state, gate, caller, *first, settings.http, plan);
}

}  // namespace corvane::space_view::solar_images
