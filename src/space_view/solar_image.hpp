#pragma once
// solar_image: the latest full-disk JPEG of one of six channels as a data
// URL, kept in memory for 300 s and revalidated with If-Modified-Since.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commands/call.hpp"
#include "core/clock.hpp"
#include "core/result.hpp"
#include "core/settings.hpp"
#include "core/strict_json.hpp"
#include "pulse_gate/session_gate.hpp"
#include "space_view/cached_fetch.hpp"

namespace corvane::space_view::solar_images {

struct Channel {
  std::string_view name;
  std::string_view file;  // under the SDO base; empty for the synoptic map
};

// The channel of that exact name, or nothing.
std::optional<Channel> find_channel(std::string_view name);
// The URL and the body limit of a channel.
std::string channel_url(const Channel& channel, const SpaceSettings& space);
std::size_t channel_body_limit(const Channel& channel, const SpaceSettings& space);

using ImageEntry = space_view::CachedReply;

// Process-wide: at most one entry per channel, never written to disk.
struct State : space_view::FetchState<std::string> {};

// Content-Type of a NASA image: visible ASCII or tabs, at least 10
// characters, beginning "image/jpeg" (a parameter may follow).
bool is_jpeg_type(std::string_view content_type);

// The whole command, on a blocking worker.
Result<json> fetch_solar_image(State& state, pulse_gate::SessionGate& gate, const commands::CallerView& caller,
                               const Settings& settings, const Clock& clock, const std::string& channel);

}  // namespace corvane::space_view::solar_images
