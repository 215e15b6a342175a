#include "space_view/solar_image.hpp"

#include <array>
#include <exception>
#include <memory>

#include "commands/failures.hpp"
#include "core/base64.hpp"
#include "net/header_text.hpp"
#include "net/http_client.hpp"
#include "net/staged_exchange.hpp"

namespace corvane::solar_images {

namespace {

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

bool fresh(const ImageEntry& entry, std::int64_t now, std::int64_t fresh_seconds) {
  // A clock set back must not keep an old image fresh.
  const std::int64_t age = now - entry.stored_at;
  return age >= 0 && age < fresh_seconds;
}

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
  return content_type.size() >= 10 && net::is_visible_text(content_type) && content_type.starts_with("image/jpeg");
}

Result<json> fetch_solar_image(State& state, pulse::SessionGate& gate, const commands::CallerView& caller,
                               const Settings& settings, const Clock& clock, const std::string& name) {
  auto first = gate.require_pulse_session(caller);
  if (!first.ok()) return value_error_result(first.error());
  const auto channel = find_channel(name);
  if (!channel) return value_error_result("Unsupported solar image channel");
  const SpaceSettings& space = settings.space;
  const std::int64_t now = clock.utc_now_seconds();
  {
    auto cache = state.cache.lock();
    if (cache.poisoned()) return value_error_result(kCacheUnavailable);
    auto it = cache->find(name);
    if (it != cache->end() && fresh(it->second, now, space.image_fresh_seconds)) return it->second.reply;
  }
  auto download = state.download.try_lock();
  if (!download || download->poisoned()) return value_error_result("Solar image download in progress");

  const std::string url = channel_url(*channel, space);
  std::optional<ImageEntry> stale;
  {
    auto cache = state.cache.lock();
    if (cache.poisoned()) return value_error_result(kCacheUnavailable);
    auto it = cache->find(name);
    if (it != cache->end()) stale = it->second;
  }

  std::unique_ptr<HttpClient> client;
  try {
    client = std::make_unique<HttpClient>(
        settings.http, HttpClientOptions{space.image_connect_timeout, space.image_total_timeout, false, false});
  } catch (const std::exception&) {
    return value_error_result("Image client unavailable");
  }
  HttpRequest request = HttpRequest::get(url);
  if (stale) {
    auto modified = stale->reply.find("fileModified");
    if (modified != stale->reply.end() && modified->is_string())
      request.headers.emplace_back("If-Modified-Since", modified->get<std::string>());
  }
  const std::size_t limit = channel_body_limit(*channel, space);
  // Status and type are judged on the head, before any body byte is read.
  auto reply = send_staged(*client, request, limit, [](const HttpReplyHead& head) {
    if (!head.is_success()) return false;
    auto type = head.headers.get("Content-Type");
    return type && is_jpeg_type(*type);
  });
  using Stage = StagedReply::Stage;
  if (reply.stage == Stage::NoReply) return value_error_result("Observation image unavailable");
  if (reply.stage == Stage::HeadRefused) {
    if (reply.status == 304) {
      if (!stale) return value_error_result("Missing cached observation");
      auto again = gate.require_pulse_session(caller);
      if (!again.ok()) return value_error_result(again.error());
      if (!pulse::same_subject(*first, *again)) return value_error_result("Session changed");
      auto cache = state.cache.lock();
      if (cache.poisoned()) return value_error_result(kCacheUnavailable);
      (*cache)[name] = ImageEntry{now, stale->reply};
      return stale->reply;
    }
    if (!reply.success()) return value_error_result("NASA image HTTP " + std::to_string(reply.status));
    return value_error_result("Unexpected NASA image format");
  }
  if (reply.stage == Stage::TooLarge) return value_error_result(kInvalidImage);
  if (reply.stage == Stage::BodyFailed) return value_error_result("Incomplete NASA image");
  if (!is_jpeg(reply.body, limit)) return value_error_result(kInvalidImage);

  json file_modified = nullptr;
  if (auto modified = reply.headers.get("Last-Modified"); modified && net::is_visible_text(*modified))
    file_modified = *modified;

  auto last = gate.require_pulse_session(caller);
  if (!last.ok()) return value_error_result(last.error());
  if (!pulse::same_subject(*first, *last)) return value_error_result("Session changed while loading image");

  json built = {
      {"channel", name},
      {"url", url},
      {"image", "data:image/jpeg;base64," + base64::encode(reply.body)},
      {"retrieved", clock.now_unix()},
      {"fileModified", file_modified},
      {"observed", nullptr},
      {"classification", "OBSERVED IMAGE"},
      {"note", kNote},
  };
  auto cache = state.cache.lock();
  if (cache.poisoned()) return value_error_result(kCacheUnavailable);
  (*cache)[name] = ImageEntry{now, built};
  return built;
}

}  // namespace corvane::solar_images
